#pragma once
// The page layout of every PDF export and the failure texts of the printing, in the order in
// which they can arise. Some rows belong to engines whose printing has steps that can fail on
// their own (a settings object, its setters); the texts stay so that every engine reports the
// same failure in the same words, but no engine reports a step it does not have.

#include <cstdio>
#include <string>
#include <string_view>

namespace pdf {

/// A4 portrait with 0.6 in margins all round, backgrounds printed, no header or footer.
struct PageLayout {
    double margin_top_in = 0.6;
    double margin_bottom_in = 0.6;
    double margin_left_in = 0.6;
    double margin_right_in = 0.6;
    bool print_backgrounds = true;
    bool header_and_footer = false;
};
inline constexpr PageLayout kPageLayout{};

/// The logging prefix of every line the printing writes to standard error.
inline constexpr std::string_view kLogPrefix = "[pdf] ";

/// One line of the printing's log on standard error.
inline void log_line(const std::string& text) {
    std::fprintf(stderr, "%.*s%s\n", int(kLogPrefix.size()), kLogPrefix.data(), text.c_str());
    std::fflush(stderr);
}

inline std::string cannot_place_text(std::string_view shell_error) {
    return "无法访问 WebView2：" + std::string(shell_error);
}
inline std::string no_web_view_text(std::string_view detail) {
    return "获取 CoreWebView2 失败：" + std::string(detail);
}
inline std::string engine_too_old_text(std::string_view detail) {
    return "WebView2 版本过低，不支持 PrintToPdf：" + std::string(detail);
}
inline std::string no_settings_text(std::string_view detail) {
    return "创建打印设置失败：" + std::string(detail);
}
/// `setting` is one of 页宽, 页高, 上边距, 下边距, 左边距, 右边距, 背景打印, 页眉页脚.
inline std::string setting_failed_text(std::string_view setting, std::string_view detail) {
    return "设置" + std::string(setting) + "失败：" + std::string(detail);
}
inline std::string cannot_start_text(std::string_view detail) {
    return "调用 PrintToPdf 失败：" + std::string(detail);
}
inline std::string printing_failed_text(std::string_view detail) {
    return "PrintToPdf 失败：" + std::string(detail);
}
inline constexpr std::string_view kInterruptedText = "导出被中断";

}  // namespace pdf
