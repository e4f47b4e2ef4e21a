/*
 * Tests printing to PDF from the blocking call up to the routed command, and the step that adds a
 * title to a finished file. The printing function places work on a main thread and waits until the
 * sender handed to the printer reports a result or is dropped. Fakes split that path into stages
 * the test controls: a queue holds the work, a printer holds the sender, and a future shows
 * whether the caller is still waiting. The title tests write real PDFs with cairo and read them
 * back with pdfinfo.
 */
#include "app/dispatcher.hpp"
#include "app/router.hpp"
#include "pdf/document_title.hpp"
#include "pdf/print_command.hpp"
#include "pdf/texts.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <cstdio>
#include <fstream>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

/// A main thread of its own: placed work queues up and runs only when the test lets it.
struct FakeMainThread {
    // Guards the queue, which the printing thread fills in place while the test thread empties it
    // in take.
    std::mutex mutex;
    std::deque<pdf::WebviewWork> queue;

    // Returning nullopt means the work was accepted; a string would be the reason it could not be
    // placed.
    std::optional<std::string> place(pdf::WebviewWork work) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(work));
        return std::nullopt;
    }
    /// Waits until something is queued and hands it out.
    pdf::WebviewWork take() {
        // The lock is released before each yield so that place can get in. There is no time limit:
        // if nothing is ever queued, the test hangs here.
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (!queue.empty()) {
                    pdf::WebviewWork work = std::move(queue.front());
                    queue.pop_front();
                    return work;
                }
            }
            std::this_thread::yield();
        }
    }
};

/// Keeps the sending end it is given, so the test decides when and how the printing answers.
struct HeldPrinter : pdf::PagePrinter {
    std::string path;
    // Empty until print_page has run, so a test must run the work before it uses the sender.
    std::optional<pdf::ResultSender> sender;
    void print_page(const std::string& p, pdf::ResultSender s) override {
        path = p;
        sender.emplace(std::move(s));
    }
};

// Runs one print_to_pdf call on a thread of its own, because that call blocks until there is a
// result. The order of the members matters: answer is destroyed first, and a future from
// std::async waits for its thread, so main outlives the callback that uses it.
struct Printing {
    FakeMainThread main;
    std::future<std::optional<std::string>> answer;

    explicit Printing(const std::string& path) {
        // Without the explicit launch policy the call could be deferred until get, and then take
        // would wait for work that nobody queues.
        answer = std::async(std::launch::async, [this, path] {
            return pdf::print_to_pdf(path, [this](pdf::WebviewWork work) { return main.place(std::move(work)); });
        });
    }
    // Polls without waiting and leaves the result in the future, so get can still be called
    // afterwards.
    bool answered() { return answer.wait_for(0ms) == std::future_status::ready; }
};

TEST(PrintToPdf, AnswersOnlyOnceThePrintingHasAnsweredAndThenItsOutcome) {
    struct Case {
        const char* name;
        void (*finish)(pdf::ResultSender&);
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"success", [](pdf::ResultSender& s) { s.succeed(); }, std::nullopt},
        {"failure", [](pdf::ResultSender& s) { s.fail("PrintToPdf 失败：Printer not found"); },
         "PrintToPdf 失败：Printer not found"},
        {"first result wins",
         [](pdf::ResultSender& s) {
             s.fail("PrintToPdf 失败：disk full");
             s.succeed();  // the engine reports "finished" after "failed"
         },
         "PrintToPdf 失败：disk full"},
        {"dropped unanswered", [](pdf::ResultSender& s) { s.release(); }, std::string(pdf::kInterruptedText)},
    };
    for (const Case& c : cases) {
        Printing printing("/tmp/out #1 100%.pdf");
        HeldPrinter printer;
        // The work object is a temporary and is gone after this statement. The sender lives on in
        // the printer, so the caller must keep waiting.
        printing.main.take()(printer);
        EXPECT_EQ(printer.path, "/tmp/out #1 100%.pdf") << c.name;
        // Gives a premature answer time to show up before the check that there is none.
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(printing.answered()) << c.name << ": answered before the printing did";
        // The sender is the only thing that can end the wait now, whether it reports success,
        // reports failure or is released without either.
        c.finish(*printer.sender);
        EXPECT_EQ(printing.answer.get(), c.expected) << c.name;
    }
}

TEST(PrintToPdf, WorkThatNeverRunsEndsTheWaitAsInterrupted) {
    Printing printing("/tmp/x.pdf");
    { pdf::WebviewWork dropped = printing.main.take(); }  // the main loop went away with it queued
    EXPECT_EQ(printing.answer.get(), std::string(pdf::kInterruptedText));
}

TEST(PrintToPdf, AFailureBeforePrintingStartsIsAnswered) {
    struct FailingPrinter : pdf::PagePrinter {
        void print_page(const std::string&, pdf::ResultSender s) override { s.fail("调用 PrintToPdf 失败：not absolute"); }
    } printer;
    Printing printing("relative.pdf");
    // The sender is answered inside print_page, before the work has even returned, and the result
    // must still reach the waiting thread.
    printing.main.take()(printer);
    EXPECT_EQ(printing.answer.get(), "调用 PrintToPdf 失败：not absolute");
}

TEST(PrintToPdf, WorkThatCannotBePlacedFailsWithTheShellsText) {
    std::atomic<int> ran = 0;
    // No second thread is needed, because a refusal must make the call return at once instead of
    // waiting. The counter shows that placing is not tried again, and the shell's text comes back
    // behind a fixed prefix.
    auto failure = pdf::print_to_pdf("/tmp/x.pdf", [&ran](pdf::WebviewWork) -> std::optional<std::string> {
        ++ran;
        return "window gone";
    });
    EXPECT_EQ(failure, "无法访问 WebView2：window gone");
    EXPECT_EQ(ran, 1);
}

TEST(PrintToPdf, TwoPrintingsEachWaitForTheirOwnResult) {
    Printing first("/tmp/a.pdf");
    Printing second("/tmp/b.pdf");
    HeldPrinter a, b;
    first.main.take()(a);
    second.main.take()(b);
    // The printing that began last is answered first, so results shared between calls or handed
    // out in order of arrival would show up here.
    b.sender->fail("PrintToPdf 失败：b");
    EXPECT_EQ(second.answer.get(), "PrintToPdf 失败：b");
    EXPECT_FALSE(first.answered());
    a.sender->succeed();
    EXPECT_EQ(first.answer.get(), std::nullopt);
}

TEST(PrintToPdf, TheCommandAnswersNullOrTheFailureTextAndNeedsItsPath) {
    struct PrintingShell : testing_support::RecordingShell {
        std::optional<std::string> outcome;
        std::string printed;
        // Runs the work before returning, so the result is already there when print_to_pdf begins
        // to wait. This lets the whole command run on a single thread.
        std::optional<std::string> run_on_webview(pdf::WebviewWork work) override {
            struct Immediate : pdf::PagePrinter {
                PrintingShell* shell;
                void print_page(const std::string& path, pdf::ResultSender s) override {
                    shell->printed = path;
                    if (shell->outcome) s.fail(*shell->outcome);
                    else s.succeed();
                }
            } printer;
            printer.shell = this;
            work(printer);
            return std::nullopt;
        }
    } shell;
    testing_support::InlineTasks tasks;
    app::LaunchInfo launch{{"/usr/bin/zuvra-markdown"}, "/"};
    testing_support::ScratchFamilies scope;
    app::DispatchEnv env{shell, tasks, launch, &scope.families};
    // Routes one command and returns its answer. The value call throws if route_call comes back
    // without having answered, so the tasks must finish within the call.
    auto call = [&](app::json args) {
        std::optional<app::Answer> answer;
        app::route_call(app::Call{"print_to_pdf", std::move(args), {}}, [&](app::Answer a) { answer = std::move(a); }, env);
        return answer.value();
    };

    app::Answer done = call({{"path", "/tmp/report.pdf"}});
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(done.value, nullptr);
    EXPECT_EQ(shell.printed, "/tmp/report.pdf");

    shell.outcome = "PrintToPdf 失败：Printer not found";
    EXPECT_EQ(call({{"path", "/tmp/report.pdf"}}).error_text(), "PrintToPdf 失败：Printer not found");

    // Clearing the path of the earlier print makes the empty string below prove that the refused
    // call never reached the printer.
    shell.printed.clear();
    EXPECT_EQ(call({{"path", 3}}).error_text(),
              "invalid args `path` for command `print_to_pdf`: invalid type: integer `3`, expected a string");
    EXPECT_EQ(shell.printed, "") << "the body does not run";

    // This shell has no run_on_webview of its own here, so the answer comes from the inherited
    // behaviour and carries the same prefix as any other placing failure.
    testing_support::RecordingShell windowless;
    app::DispatchEnv bare{windowless, tasks, launch, &scope.families};
    std::optional<app::Answer> answer;
    app::route_call(app::Call{"print_to_pdf", {{"path", "/tmp/x.pdf"}}, {}}, [&](app::Answer a) { answer = std::move(a); }, bare);
    EXPECT_EQ(answer->error_text(), "无法访问 WebView2：没有可打印的网页视图");
}

/// What poppler reads from a PDF: its title, producer and page count, or its complaint.
std::string pdf_info(const std::string& path) {
    std::string out;
    // Error output is merged into the pipe so that complaints about a damaged file can be picked
    // out as well. The pdfinfo tool has to be installed.
    if (FILE* pipe = ::popen(("pdfinfo -enc UTF-8 '" + path + "' 2>&1").c_str(), "r")) {
        char chunk[4096];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
        ::pclose(pipe);
    }
    std::string picked;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        // Lines are kept in the order pdfinfo prints them, and its other output is ignored.
        for (const char* key : {"Title:", "Producer:", "Pages:", "Syntax Error"}) {
            if (line.rfind(key, 0) == 0) picked += line + "\n";
        }
        at = end + 1;
    }
    return picked;
}

/// A two-page PDF as the engine's file printer writes it: through cairo.
std::string printed_pdf(const testing_support::ScratchDir& dir, const std::string& name) {
    const std::string path = (dir.path / name).string();
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_show_page(cr);
    cairo_show_page(cr);
    // The context holds a reference to the surface, so it goes first. Destroying the surface then
    // drops the last reference, which finishes the file before its path is returned.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return path;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PdfTitle, TheExportTitleBecomesTheDocumentsTitleAndTheRestStays) {
    testing_support::ScratchDir dir;
    // One unit short of the limit. The emoji takes two UTF-16 units, so it would end one past the
    // limit, and keeping just its first half would leave an invalid title.
    const std::string cut(pdf::kLongestTitle - 1, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"年度报告 Annual report", "年度报告 Annual report"},
        // Characters that would end a literal string or the dictionary stay characters.
        {"a) >> /Title (b \\ <c>", "a) >> /Title (b \\ <c>"},
        {"😀 née", "😀 née"},
        {cut + "😀", cut},  // a pair of units that no longer fits is left out whole
    };
    for (const auto& [title, shown] : cases) {
        const std::string path = printed_pdf(dir, "t.pdf");
        const std::string before = read_all(path);
        // Everything from the producer line on is kept for comparison. A changed page count or a
        // new syntax error after the title was set would therefore fail the test.
        const std::string producer = pdf_info(path).substr(pdf_info(path).find("Producer:"));
        ASSERT_EQ(pdf::set_document_title(path, title), std::nullopt) << title;
        // The spaces reproduce the column in which pdfinfo prints its values, since the comparison
        // is exact.
        std::string expected_title = "Title:           " + shown + "\n";
        EXPECT_EQ(pdf_info(path), expected_title + producer) << title;
        // Comparing just the old length allows bytes to be appended but none to be changed.
        EXPECT_EQ(read_all(path).substr(0, before.size()), before) << "what the printer wrote stays byte for byte";
    }
}

TEST(PdfTitle, AFileThatIsNotAPrintedPdfIsLeftAsItIs) {
    testing_support::ScratchDir dir;
    const std::string text = dir.file("notes.pdf", "not a PDF at all\n");
    // This one has the closing lines of a PDF, but offset 9 leads to "1 0 obj" instead of a
    // cross-reference table, and the trailer names no /Root. It therefore gets further than the
    // plain text and fails with a different message.
    const std::string cut = dir.file("cut.pdf", "%PDF-1.5\n1 0 obj\n<< >>\nendobj\ntrailer\n<< /Size 2 >>\nstartxref\n9\n%%EOF\n");
    const std::string cut_before = read_all(cut);
    EXPECT_EQ(pdf::set_document_title(text, "t"), "PDF 没有可追加的文件尾");
    EXPECT_EQ(read_all(text), "not a PDF at all\n");
    EXPECT_EQ(pdf::set_document_title(cut, "t"), "PDF 的文件尾不完整");
    EXPECT_EQ(read_all(cut), cut_before);
    // Any failure text will do here; what counts is that a missing file is not reported as a
    // success.
    EXPECT_NE(pdf::set_document_title((dir.path / "missing.pdf").string(), "t"), std::nullopt);
}

}  // namespace
