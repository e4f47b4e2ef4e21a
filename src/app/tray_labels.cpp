#include "tray_labels.hpp"

#include <array>

namespace app {

namespace {

struct Row {
    std::string_view locale, show, quit, title, unresponsive, quit_anyway, keep_waiting;
};

constexpr std::array<Row, 10> kRows{{
    {"zh-CN", "打开主窗口", "退出", "Zuvra Markdown 全能编辑器",
     "界面没有响应。仍要退出吗？尚未保存的修改将会丢失。", "仍然退出", "继续等待"},
    {"zh-TW", "開啟主視窗", "結束", "Zuvra Markdown 全能編輯器",
     "介面沒有回應。仍要結束嗎？尚未儲存的修改將會遺失。", "仍然結束", "繼續等待"},
    {"ja-JP", "メインウィンドウを表示", "終了", "Zuvra Markdown 万能エディター",
     "画面が応答していません。それでも終了しますか？保存していない変更は失われます。", "強制終了", "待機する"},
    {"ko-KR", "기본 창 열기", "종료", "Zuvra Markdown 올인원 에디터",
     "화면이 응답하지 않습니다. 그래도 종료할까요? 저장하지 않은 변경 사항은 사라집니다.", "강제 종료", "계속 기다리기"},
    {"de-DE", "Hauptfenster anzeigen", "Beenden", "Zuvra Markdown",
     "Die Oberfläche reagiert nicht. Trotzdem beenden? Nicht gespeicherte Änderungen gehen verloren.",
     "Trotzdem beenden", "Weiter warten"},
    {"fr-FR", "Afficher la fenêtre principale", "Quitter", "Zuvra Markdown",
     "L’interface ne répond pas. Quitter quand même ? Les modifications non enregistrées seront perdues.",
     "Quitter quand même", "Attendre"},
    {"es-ES", "Mostrar ventana principal", "Salir", "Zuvra Markdown",
     "La interfaz no responde. ¿Salir de todos modos? Se perderán los cambios sin guardar.",
     "Salir de todos modos", "Seguir esperando"},
    {"it-IT", "Mostra finestra principale", "Esci", "Zuvra Markdown",
     "L’interfaccia non risponde. Uscire comunque? Le modifiche non salvate andranno perse.",
     "Esci comunque", "Continua ad attendere"},
    {"pt-BR", "Mostrar janela principal", "Sair", "Zuvra Markdown",
     "A interface não está respondendo. Sair mesmo assim? As alterações não salvas serão perdidas.",
     "Sair mesmo assim", "Continuar esperando"},
    {"ru-RU", "Показать главное окно", "Выйти", "Zuvra Markdown",
     "Интерфейс не отвечает. Всё равно выйти? Несохранённые изменения будут потеряны.",
     "Всё равно выйти", "Подождать"},
}};

constexpr Row kFallback{"", "Show Main Window", "Quit", "Zuvra Markdown",
                        "The interface is not responding. Quit anyway? Unsaved changes will be lost.",
                        "Quit Anyway", "Keep Waiting"};

}  // namespace

TrayLabels tray_labels(std::string_view locale) {
    const Row* row = &kFallback;
    for (const Row& candidate : kRows) {
        if (candidate.locale == locale) row = &candidate;
    }
    return {std::string(row->show),         std::string(row->quit),        std::string(row->title),
            std::string(row->unresponsive), std::string(row->quit_anyway), std::string(row->keep_waiting)};
}

}  // namespace app
