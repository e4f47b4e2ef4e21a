/*
 * Looks up the native texts for a locale in two constant tables, one for the tray and one for the
 * unresponsive-page question, and joins both rows into one TrayLabels. Each lookup falls back to
 * English on its own.
 */
#include "tray_labels.hpp"

#include <array>

namespace app {

namespace {

// Every field is a string_view, so texts swapped within a row still compile; the order here is the
// only guide.
struct Row {
    std::string_view locale, show, quit, title;
};

// The size is explicit: a new language needs the 10 raised here and in kPromptRows. A locale added
// to one table alone would get English for the other half of its labels.
constexpr std::array<Row, 10> kRows{{
    {"zh-CN", "打开主窗口", "退出", "Zuvra Markdown 全能编辑器"},
    {"zh-TW", "開啟主視窗", "結束", "Zuvra Markdown 全能編輯器"},
    {"ja-JP", "メインウィンドウを表示", "終了", "Zuvra Markdown 万能エディター"},
    {"ko-KR", "기본 창 열기", "종료", "Zuvra Markdown 올인원 에디터"},
    {"de-DE", "Hauptfenster anzeigen", "Beenden", "Zuvra Markdown"},
    {"fr-FR", "Afficher la fenêtre principale", "Quitter", "Zuvra Markdown"},
    {"es-ES", "Mostrar ventana principal", "Salir", "Zuvra Markdown"},
    {"it-IT", "Mostra finestra principale", "Esci", "Zuvra Markdown"},
    {"pt-BR", "Mostrar janela principal", "Sair", "Zuvra Markdown"},
    {"ru-RU", "Показать главное окно", "Выйти", "Zuvra Markdown"},
}};

// Returned only when no row matches; row_of never compares its locale.
constexpr Row kFallback{"", "Show Main Window", "Quit", "Zuvra Markdown"};

struct PromptRow {
    std::string_view locale, unresponsive, quit_anyway, keep_waiting;
};

constexpr std::array<PromptRow, 10> kPromptRows{{
    {"zh-CN", "界面没有响应。仍要退出吗？尚未保存的修改将会丢失。", "仍然退出", "继续等待"},
    {"zh-TW", "介面沒有回應。仍要結束嗎？尚未儲存的修改將會遺失。", "仍然結束", "繼續等待"},
    {"ja-JP", "画面が応答していません。それでも終了しますか？保存していない変更は失われます。", "強制終了", "待機する"},
    {"ko-KR", "화면이 응답하지 않습니다. 그래도 종료할까요? 저장하지 않은 변경 사항은 사라집니다.", "강제 종료",
     "계속 기다리기"},
    {"de-DE", "Die Oberfläche reagiert nicht. Trotzdem beenden? Nicht gespeicherte Änderungen gehen verloren.",
     "Trotzdem beenden", "Weiter warten"},
    {"fr-FR", "L’interface ne répond pas. Quitter quand même ? Les modifications non enregistrées seront perdues.",
     "Quitter quand même", "Attendre"},
    {"es-ES", "La interfaz no responde. ¿Salir de todos modos? Se perderán los cambios sin guardar.",
     "Salir de todos modos", "Seguir esperando"},
    {"it-IT", "L’interfaccia non risponde. Uscire comunque? Le modifiche non salvate andranno perse.",
     "Esci comunque", "Continua ad attendere"},
    {"pt-BR", "A interface não está respondendo. Sair mesmo assim? As alterações não salvas serão perdidas.",
     "Sair mesmo assim", "Continuar esperando"},
    {"ru-RU", "Интерфейс не отвечает. Всё равно выйти? Несохранённые изменения будут потеряны.",
     "Всё равно выйти", "Подождать"},
}};

// The English question, kept out of the table just like kFallback.
constexpr PromptRow kPromptFallback{"", "The interface is not responding. Quit anyway? Unsaved changes will be lost.",
                                    "Quit Anyway", "Keep Waiting"};

/// The row of `locale` in `rows`, or `fallback`.
template <typename R, std::size_t N>
const R& row_of(const std::array<R, N>& rows, const R& fallback, std::string_view locale) {
    for (const R& candidate : rows) {
        // Exact and case-sensitive: "de-DE" matches, while "de" and "de-de" go on to the fallback.
        if (candidate.locale == locale) return candidate;
    }
    return fallback;
}

}  // namespace

TrayLabels tray_labels(std::string_view locale) {
    // References suffice because row_of returns either an element of a constant table or the
    // constant fallback.
    const Row& row = row_of(kRows, kFallback, locale);
    const PromptRow& prompt = row_of(kPromptRows, kPromptFallback, locale);
    // Filled by position, so this order must follow the members of TrayLabels. The texts are
    // copied into strings the caller owns.
    return {std::string(row.show),          std::string(row.quit),          std::string(row.title),
            std::string(prompt.unresponsive), std::string(prompt.quit_anyway), std::string(prompt.keep_waiting)};
}

}  // namespace app
