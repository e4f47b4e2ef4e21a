#include "print_command.hpp"

#include "texts.hpp"

namespace pdf {

std::optional<std::string> print_to_pdf(const std::string& path, const RunOnWebview& run_on_webview) {
    ResultChannel channel = make_result_channel();
    // The placed work holds the one sending end; the printer takes it over for its completion.
    auto sender = std::make_shared<ResultSender>(std::move(channel.sender));
    auto placed = run_on_webview([path, sender](PagePrinter& printer) {
        printer.print_page(path, std::move(*sender));
    });
    if (placed) return cannot_place_text(*placed);
    // From here on only the placed work, wherever it is, holds a sending end.
    sender.reset();
    ResultReceiver::Received result = channel.receiver.wait();
    if (!result.arrived) return std::string(kInterruptedText);
    return result.failure;
}

}  // namespace pdf
