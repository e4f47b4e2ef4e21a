#include "tray_labels.hpp"

#include <array>

namespace app {

namespace {

struct Row {
    std::string_view locale, show, quit, title;
};

constexpr std::array<Row, 10> kRows{{
    {"zh-CN", "打开主窗口", "退出", "Zuvra Markdown 全能编辑器"},
    {"zh-TW", "開啟主視窗", "結束", "Zuvra Markdown 全能編輯器"},
    {"ja-JP", "メインウィンドウを表示", "終了", "Zuvra Markdown"},
    {"ko-KR", "기본 창 열기", "종료", "Zuvra Markdown"},
    {"de-DE", "Hauptfenster anzeigen", "Beenden", "Zuvra Markdown"},
    {"fr-FR", "Afficher la fenêtre principale", "Quitter", "Zuvra Markdown"},
    {"es-ES", "Mostrar ventana principal", "Salir", "Zuvra Markdown"},
    {"it-IT", "Mostra finestra principale", "Esci", "Zuvra Markdown"},
    {"pt-BR", "Mostrar janela principal", "Sair", "Zuvra Markdown"},
    {"ru-RU", "Показать главное окно", "Выйти", "Zuvra Markdown"},
}};

constexpr Row kFallback{"", "Show Main Window", "Quit", "Zuvra Markdown"};

}  // namespace

TrayLabels tray_labels(std::string_view locale) {
    const Row* row = &kFallback;
    for (const Row& candidate : kRows) {
        if (candidate.locale == locale) row = &candidate;
    }
    return {std::string(row->show), std::string(row->quit), std::string(row->title)};
}

}  // namespace app
