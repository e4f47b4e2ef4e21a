#include "app/dispatcher.hpp"
#include "app/router.hpp"
#include "pdf/print_command.hpp"
#include "pdf/texts.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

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
    std::mutex mutex;
    std::deque<pdf::WebviewWork> queue;

    std::optional<std::string> place(pdf::WebviewWork work) {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(work));
        return std::nullopt;
    }
    /// Waits until something is queued and hands it out.
    pdf::WebviewWork take() {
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
    std::optional<pdf::ResultSender> sender;
    void print_page(const std::string& p, pdf::ResultSender s) override {
        path = p;
        sender.emplace(std::move(s));
    }
};

struct Printing {
    FakeMainThread main;
    std::future<std::optional<std::string>> answer;

    explicit Printing(const std::string& path) {
        answer = std::async(std::launch::async, [this, path] {
            return pdf::print_to_pdf(path, [this](pdf::WebviewWork work) { return main.place(std::move(work)); });
        });
    }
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
        printing.main.take()(printer);
        EXPECT_EQ(printer.path, "/tmp/out #1 100%.pdf") << c.name;
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(printing.answered()) << c.name << ": answered before the printing did";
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
    printing.main.take()(printer);
    EXPECT_EQ(printing.answer.get(), "调用 PrintToPdf 失败：not absolute");
}

TEST(PrintToPdf, WorkThatCannotBePlacedFailsWithTheShellsText) {
    std::atomic<int> ran = 0;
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

    shell.printed.clear();
    EXPECT_EQ(call({{"path", 3}}).error_text(),
              "invalid args `path` for command `print_to_pdf`: invalid type: integer `3`, expected a string");
    EXPECT_EQ(shell.printed, "") << "the body does not run";

    testing_support::RecordingShell windowless;
    app::DispatchEnv bare{windowless, tasks, launch, &scope.families};
    std::optional<app::Answer> answer;
    app::route_call(app::Call{"print_to_pdf", {{"path", "/tmp/x.pdf"}}, {}}, [&](app::Answer a) { answer = std::move(a); }, bare);
    EXPECT_EQ(answer->error_text(), "无法访问 WebView2：没有可打印的网页视图");
}

}  // namespace
