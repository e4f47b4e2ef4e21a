#include "print_pdf.hpp"

#include "gobject_ptr.hpp"

#include "../pdf/texts.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <optional>

namespace platform {

namespace {

/// One printing in flight: owns the operation and the sending end until the engine has answered
/// and the page's process is known to have lived through it.
struct Job {
    GObjectPtr<WebKitPrintOperation> operation;
    GObjectPtr<WebKitWebView> view;
    std::optional<pdf::ResultSender> sender;
    gulong terminated_handler = 0;
    bool page_died = false;

    ~Job() {
        if (terminated_handler) g_signal_handler_disconnect(view.get(), terminated_handler);
        if (operation) g_signal_handlers_disconnect_by_data(operation.get(), this);
    }
};

void on_failed(WebKitPrintOperation*, GError* error, Job* job) {
    const std::string text = pdf::printing_failed_text(error && error->message ? error->message : "未知错误");
    pdf::log_line(text);
    if (job->sender) job->sender->fail(text);
}

// Nothing is printed once the page's process has gone: the wait ends now, unanswered. The job itself
// stays until the engine reports the end.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, Job* job) {
    job->page_died = true;
    if (!job->sender) return;
    pdf::log_line("网页进程已结束，打印未完成");
    job->sender.reset();
}

// When the page's process dies mid-print the engine reports "finished" without "failed", and only
// then that the process has gone: the answer waits for the engine's current work to settle. Emitted
// last, also after "failed"; the channel keeps the first result only.
void on_finished(WebKitPrintOperation* operation, Job* job) {
    // The engine may report the end more than once (a printing with no pages to print does): the
    // first report settles the job.
    g_signal_handlers_disconnect_by_data(operation, job);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            std::unique_ptr<Job> done(static_cast<Job*>(data));
            if (!done->page_died && done->sender) done->sender->succeed();
            return G_SOURCE_REMOVE;
        },
        job, nullptr);
}

GObjectPtr<GtkPageSetup> a4_page_setup() {
    GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(setup.get(), a4);
    gtk_paper_size_free(a4);
    gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    const pdf::PageLayout& layout = pdf::kPageLayout;
    gtk_page_setup_set_top_margin(setup.get(), layout.margin_top_in, GTK_UNIT_INCH);
    gtk_page_setup_set_bottom_margin(setup.get(), layout.margin_bottom_in, GTK_UNIT_INCH);
    gtk_page_setup_set_left_margin(setup.get(), layout.margin_left_in, GTK_UNIT_INCH);
    gtk_page_setup_set_right_margin(setup.get(), layout.margin_right_in, GTK_UNIT_INCH);
    return setup;
}

}  // namespace

void WebViewPrinter::print_page(const std::string& path, pdf::ResultSender sender) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        const std::string text = pdf::cannot_start_text(error ? error->message : path);
        g_clear_error(&error);
        pdf::log_line(text);
        sender.fail(text);
        return;
    }

    GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
    // GTK names its file printer in the desktop's language ("打印到文件", "In Datei drucken").
    gtk_print_settings_set_printer(settings.get(), g_dgettext("gtk30", "Print to File"));
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    GObjectPtr<GtkPageSetup> setup = a4_page_setup();
    gtk_print_settings_set_paper_size(settings.get(), gtk_page_setup_get_paper_size(setup.get()));
    gtk_print_settings_set_orientation(settings.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    webkit_settings_set_print_backgrounds(webkit_web_view_get_settings(view_), pdf::kPageLayout.print_backgrounds);
    // The engine prints no header or footer of its own: nothing to switch off.

    auto* job = new Job;
    job->operation.reset(webkit_print_operation_new(view_));
    job->view = GObjectPtr<WebKitWebView>::ref(view_);
    job->sender.emplace(std::move(sender));
    webkit_print_operation_set_print_settings(job->operation.get(), settings.get());
    webkit_print_operation_set_page_setup(job->operation.get(), setup.get());
    g_signal_connect(job->operation.get(), "failed", G_CALLBACK(on_failed), job);
    g_signal_connect(job->operation.get(), "finished", G_CALLBACK(on_finished), job);
    job->terminated_handler =
        g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), job);
    webkit_print_operation_print(job->operation.get());
}

}  // namespace platform
