// Runs one folder search and prints its answer as the command would give it, for comparisons
// with other search tools.
//
//   zuvra-search-bench [--case] [--word] [--regex] [--max N] [--workers N] [--json] [--timing] ROOT QUERY
//
// Prints one line per match, "path:line:column:matched text" with the column counted in bytes from 1
// (as `rg --vimgrep -o` does), then "scanned N truncated B"; with --json, the command's JSON answer
// instead. --timing prints the time of the search and of writing its answer to standard error.

#include "search/search_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    search::SearchRequest request;
    unsigned workers = search::default_workers();
    int positional = 0;
    bool timing = false;
    bool as_json = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--case") {
            request.case_sensitive = true;
        } else if (arg == "--word") {
            request.whole_word = true;
        } else if (arg == "--regex") {
            request.use_regex = true;
        } else if (arg == "--max" && i + 1 < argc) {
            request.max_results = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--json") {
            as_json = true;
        } else if (arg == "--timing") {
            timing = true;
        } else if (arg == "--workers" && i + 1 < argc) {
            workers = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (positional == 0) {
            request.root = arg;
            ++positional;
        } else if (positional == 1) {
            request.query = arg;
            ++positional;
        } else {
            positional = 3;
        }
    }
    if (positional != 2) {
        std::fprintf(stderr, "usage: %s [--case] [--word] [--regex] [--max N] [--workers N] ROOT QUERY\n", argv[0]);
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    auto outcome = search::search_folder(request, workers);
    const auto searched = Clock::now();
    if (auto* failure = std::get_if<std::string>(&outcome)) {
        std::cerr << *failure << '\n';
        return 1;
    }
    const auto& response = std::get<search::SearchResponse>(outcome);
    if (as_json) {
        std::cout << search::to_json(response).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    } else {
        std::string out;
        for (const auto& m : response.matches) {
            // Scalar positions to byte offsets within the line's text.
            std::size_t begin = 0, scalar = 1;
            const std::string& t = m.line_text;
            while (scalar < m.match_start) {
                ++begin;
                while (begin < t.size() && (static_cast<unsigned char>(t[begin]) & 0xC0) == 0x80) ++begin;
                ++scalar;
            }
            std::size_t end = begin;
            while (scalar < m.match_end) {
                ++end;
                while (end < t.size() && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) ++end;
                ++scalar;
            }
            out += m.path;
            out += ':';
            out += std::to_string(m.line);
            out += ':';
            out += std::to_string(begin + 1);
            out += ':';
            out.append(t, begin, end - begin);
            out += '\n';
        }
        out += "scanned " + std::to_string(response.scanned_files) + " truncated " +
               (response.truncated ? "true" : "false") + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    std::cout.flush();
    std::fflush(stdout);
    if (timing) {
        auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::fprintf(stderr, "search %.1f ms, answer %.1f ms\n", ms(searched - began), ms(Clock::now() - searched));
    }
    return 0;
}
