/*
 * Checks which paths FsScope lets a page's command touch, by running tables of paths through it
 * and comparing one string per row: the path to operate on, or the refusal text. The Home fixture
 * lays out a scratch home whose denied folders can also be reached by links and `..`, and the last
 * tests send real print and search commands through route_call to show that they obey the same
 * rules. A decision weighs two forms of a path: the lexical one, which is handed back for the
 * operation, and the place its links lead to, which can turn a permitted spelling into a refusal.
 */
#include "app/answer.hpp"
#include "app/dispatcher.hpp"
#include "app/router.hpp"
#include "families/scope.hpp"
#include "pdf/print_command.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using families::FsScope;
using families::ScopeFolders;
using testing_support::ScratchDir;

namespace fs = std::filesystem;

namespace {

/// What `check` answers: the path to operate on, or the refusal text.
std::string outcome(const FsScope& scope, const std::string& path, bool tree = false) {
    // Only app::CommandError counts as a refusal. Another exception leaves the helper and fails
    // the test, so a breakdown while resolving a path cannot pass for a correct no.
    try {
        return tree ? scope.check_tree(path) : scope.check(path);
    } catch (const app::CommandError& error) {
        return error.text;
    }
}

/// A home laid out like the real one, inside a scratch folder.
struct Home : ::testing::Test {
    ScratchDir scratch;
    // Members are initialised in the order they are declared: root needs scratch, home needs root
    // and folders needs both, so these lines cannot be reordered.
    std::string root = scratch.path.string();
    std::string home = root + "/home/u";
    ScopeFolders folders = testing_support::scope_folders(home, root);

    void SetUp() override {
        // The profile and program folders are made for real, so that a link to them resolves to a
        // folder and does not merely dangle.
        fs::create_directories(folders.app_local_data + "/webkitgtk/localstorage");
        fs::create_directories(folders.resource);
        fs::create_directories(home + "/docs");
    }

    // Takes the link first and its target second, the reverse of create_symlink. The target is
    // stored as written, so a relative one counts from the folder that holds the link.
    void link(const std::string& at, const std::string& target) { fs::create_symlink(target, at); }
};

struct Case {
    std::string path;
    std::optional<std::string> operate_on;  // none: refused
};

void expect_cases(const FsScope& scope, const std::vector<Case>& cases, bool tree = false) {
    for (const Case& c : cases) {
        // A refusal quotes the path as it was asked for, not its normalised form: `/usr/` gives
        // `forbidden path: /usr/`, with the last slash kept.
        std::string expected = c.operate_on ? *c.operate_on : "forbidden path: " + c.path;
        EXPECT_EQ(outcome(scope, c.path, tree), expected) << c.path;
    }
}

// The last two rows fix the order of work: the path is normalised first and judged afterwards. In
// `/usr/../tmp/y` the `..` cancels `/usr`, so the rules see only `/tmp/y` and permit it, and that
// is also the path handed back.
TEST_F(Home, AllowsEverythingTheDenyListDoesNotName) {
    FsScope scope = FsScope::standard(folders);
    const std::string data = folders.app_local_data;
    expect_cases(scope, {
        {home + "/docs/a.md", home + "/docs/a.md"},
        {home + "/new/folder/b.md", home + "/new/folder/b.md"},
        {"/tmp/x.md", "/tmp/x.md"},
        {"/", "/"},
        {data, data},
        {data + "/cloud-docs/n.md", data + "/cloud-docs/n.md"},
        {folders.app_config + "/settings.json", folders.app_config + "/settings.json"},
        // Whole components only: a neighbour of a denied name is not denied.
        {"/usrx/a", "/usrx/a"},
        {"/etcetera", "/etcetera"},
        {data + "/webkitgtk2/x", data + "/webkitgtk2/x"},
        {folders.app_cache + "/thumbnails/a.png", folders.app_cache + "/thumbnails/a.png"},
        {root + "/opt/zuvra-other/x", root + "/opt/zuvra-other/x"},
        // Exact comparison: another spelling is another folder.
        {"/USR/lib", "/USR/lib"},
        // The path to operate on is the lexical form.
        {home + "//docs/./a/../b.md", home + "/docs/b.md"},
        {"/usr/../tmp/y", "/tmp/y"},
    });
}

// The rows for a folder itself count as much as those for its contents, since an operation on
// `/usr` or the program folder as a whole would reach everything below it.
TEST_F(Home, RefusesTheSystemTreesTheProfileAndTheProgramFolder) {
    FsScope scope = FsScope::standard(folders);
    const std::string profile = folders.app_local_data + "/webkitgtk";
    const std::string profile_cache = folders.app_cache + "/webkitgtk";
    expect_cases(scope, {
        {"/usr/share/doc/x", std::nullopt},
        {"/usr", std::nullopt},  // "**" matches no component too
        {"/usr/", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"/boot/vmlinuz", std::nullopt},
        {"/proc/self/environ", std::nullopt},
        {"/sys/kernel", std::nullopt},
        {"/dev/null", std::nullopt},
        {profile, std::nullopt},
        {profile + "/localstorage/file.db", std::nullopt},
        {profile + "/not/yet/there", std::nullopt},
        // The engine keeps its HSTS database and cache storage here while it runs.
        {profile_cache, std::nullopt},
        {profile_cache + "/hsts-storage.sqlite", std::nullopt},
        {profile_cache + "/CacheStorage/salt", std::nullopt},
        {folders.resource + "/zuvra-markdown", std::nullopt},
        {folders.resource, std::nullopt},
    });
}

// The last row needs its explicit length of 17, because a plain C string would end at the NUL and
// test only `/tmp/a`. Taken whole, the two `..` remove `a` and `tmp` and leave `/usr`; cut at the
// NUL, the same bytes name a harmless file.
TEST_F(Home, RefusesPathsThatAreNotAbsolute) {
    FsScope scope = FsScope::standard(folders);
    expect_cases(scope, {
        {"", std::nullopt},
        {"a.md", std::nullopt},
        {"./a.md", std::nullopt},
        {"../etc/passwd", std::nullopt},
        {"~/a.md", std::nullopt},
        {std::string("/tmp/a\0/../../usr", 17), std::nullopt},
    });
}

// A `..` at the root stays at the root, so the first row may climb further than the home is deep.
// It reaches `/usr/bin/x` as long as the home lies at most six folders down.
TEST_F(Home, DotDotCannotClimbIntoADeniedFolder) {
    FsScope scope = FsScope::standard(folders);
    expect_cases(scope, {
        {home + "/../../../../../../usr/bin/x", std::nullopt},
        {home + "/docs/../.local/share/com.zuvra.markdown/webkitgtk/x", std::nullopt},
        {"/tmp/../etc/shadow", std::nullopt},
        {"/../../proc/1/mem", std::nullopt},
    });
}

TEST_F(Home, LinksCannotLeadIntoADeniedFolder) {
    link(home + "/docs/sys", "/usr");
    // A relative target, resolved from docs and not from the working folder; the surplus `..`
    // steps stop at the root, so it leads to `/etc`.
    link(home + "/docs/rel", "../../../../../../../../../../etc");
    link(home + "/docs/profile", folders.app_local_data + "/webkitgtk");
    link(home + "/docs/chain", home + "/docs/profile");
    link(home + "/docs/dangling", "/etc/zuvra-not-there");
    // Two links that point at each other never resolve to a place. The expected answer is a
    // refusal, not a fall back to the harmless-looking lexical path.
    link(home + "/docs/loop-a", home + "/docs/loop-b");
    link(home + "/docs/loop-b", home + "/docs/loop-a");
    // Points at its own parent folder. Links are followed only to decide: `fine/fine/fine/a.md`
    // comes back as asked, with its links still in it.
    link(home + "/docs/fine", home + "/docs");
    // A link and a ".." after it: the kernel goes up from where the link leads.
    link(home + "/docs/deep", "/usr/share/doc");
    FsScope scope = FsScope::standard(folders);
    expect_cases(scope, {
        {home + "/docs/sys/lib/x.so", std::nullopt},
        {home + "/docs/sys", std::nullopt},
        {home + "/docs/rel/passwd", std::nullopt},
        {home + "/docs/profile/localstorage/file.db", std::nullopt},
        {home + "/docs/chain/x", std::nullopt},
        // A write through a dangling link would create the file where the link points.
        {home + "/docs/dangling", std::nullopt},
        {home + "/docs/loop-a/x", std::nullopt},
        {home + "/docs/fine/a.md", home + "/docs/fine/a.md"},
        {home + "/docs/fine/fine/fine/a.md", home + "/docs/fine/fine/fine/a.md"},
        // Lexically "/docs/x", which is where the operation then happens.
        {home + "/docs/deep/../x", home + "/docs/x"},
    });
}

TEST_F(Home, AFolderReachedThroughALinkIsDeniedInBothForms) {
    // The home itself is a link, as on systems whose /home points elsewhere.
    fs::create_directories(root + "/var");
    // After the move, folders still holds the spelling through the link, while the files
    // physically live under var. The second row asks by the physical path, so it is refused only
    // if the denied folder is compared in its resolved form as well.
    fs::rename(root + "/home", root + "/var/home");
    link(root + "/home", root + "/var/home");
    FsScope scope = FsScope::standard(folders);
    expect_cases(scope, {
        {folders.app_local_data + "/webkitgtk/x", std::nullopt},
        {root + "/var/home/u/.local/share/com.zuvra.markdown/webkitgtk/x", std::nullopt},
        {root + "/var/home/u/docs/a.md", root + "/var/home/u/docs/a.md"},
    });
}

// check_tree also looks downwards: a folder is refused when a denied one lies somewhere inside it.
// That is why `/` and the app's data folder pass as single paths in the first test but fail here,
// while cloud-docs, a sibling of the profile, passes both.
TEST_F(Home, AWholeTreeMayNotHoldADeniedFolder) {
    FsScope scope = FsScope::standard(folders);
    expect_cases(scope, {
        {home, std::nullopt},
        {home + "/.local", std::nullopt},
        {folders.app_local_data, std::nullopt},
        {"/", std::nullopt},
        {root + "/opt", std::nullopt},
        {home + "/docs", home + "/docs"},
        {folders.app_local_data + "/cloud-docs", folders.app_local_data + "/cloud-docs"},
        {folders.app_config, folders.app_config},
    }, true);
}

TEST_F(Home, AFolderVariableIsTakenLiterally) {
    ScopeFolders odd = folders;
    // Read as a pattern, `we*rd` would also match `weird`. The second row would then be refused,
    // so it proves that wildcards count only in the pattern text, not in the folder put in for a
    // variable.
    odd.app_local_data = root + "/we*rd";
    FsScope scope = FsScope::standard(odd);
    expect_cases(scope, {
        {root + "/we*rd/webkitgtk/x", std::nullopt},
        {root + "/weird/webkitgtk/x", root + "/weird/webkitgtk/x"},
    });
}

TEST(PathPatterns, StarStaysInsideOneComponentAndStarStarSpansWholeOnes) {
    const ScopeFolders none{"/c", "/d", "/d", "/k", "/d/logs", "/r"};
    FsScope scope({"**"}, {"/data/*.md", "/x/a*b/**", "/m/**/secret", "/n/*"}, none);
    expect_cases(scope, {
        {"/data/a.md", std::nullopt},
        {"/data/.md", std::nullopt},  // "*" may match nothing
        {"/data/sub/a.md", "/data/sub/a.md"},
        {"/data/a.mdx", "/data/a.mdx"},
        {"/x/ab", std::nullopt},
        {"/x/a-long-b/q/r", std::nullopt},
        {"/x/a/b", "/x/a/b"},
        {"/m/secret", std::nullopt},
        {"/m/a/b/c/secret", std::nullopt},
        {"/m/a/secretx", "/m/a/secretx"},
        {"/n/one", std::nullopt},
        {"/n", "/n"},  // "*" needs a component to match
        {"/n/one/two", "/n/one/two"},
    });
}

TEST(PathPatterns, NothingIsPermittedThatNoAllowPatternNames) {
    const ScopeFolders none{"/c", "/d", "/d", "/k", "/d/logs", "/r"};
    // With an empty deny list, a refusal here means that no allow pattern matched. `$APPDATA`
    // stands for `/d`, so `/d/a/b` passes, while `/dd/a` fails because the whole component must
    // agree.
    FsScope scope({"$APPDATA/**", "/tmp/*.md"}, {}, none);
    expect_cases(scope, {
        {"/d", "/d"},
        {"/d/a/b", "/d/a/b"},
        {"/tmp/a.md", "/tmp/a.md"},
        {"/tmp/a.txt", std::nullopt},
        {"/dd/a", std::nullopt},
    });
}

// The comparison is on the exact start of the text: upper-case `HTTPS` and a leading space are
// refused, not tidied up. The web form needs its two slashes, so `https:example.com` fails, while
// mailto and tel need only the colon.
TEST(OpenerAddresses, OnlyMailTelephoneAndTheWeb) {
    const std::pair<std::string, bool> cases[] = {
        {"https://example.com/a?b#c", true},
        {"http://127.0.0.1:8080/", true},
        {"mailto:someone@example.com", true},
        {"tel:+86-10-1234", true},
        {"https://", true},
        {"file:///etc/passwd", false},
        {"ms-settings:defaultapps", false},
        {"javascript:alert(1)", false},
        {"HTTPS://example.com", false},
        {"https:example.com", false},
        {"ftp://example.com", false},
        {"zuvra://localhost/index.html", false},
        {"", false},
        {" https://example.com", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(families::opener_allows(url), allowed) << url;
    EXPECT_EQ(families::url_refusal_text("file:///x"), "Not allowed to open url file:///x");
}

/// A window whose page prints at once into the path it is given, recording it.
struct PrintingShell : testing_support::RecordingShell {
    std::vector<std::string> printed;
    // The work runs to its end inside this call, which is what allows the printer to live on the
    // stack.
    std::optional<std::string> run_on_webview(pdf::WebviewWork work) override {
        struct Immediate : pdf::PagePrinter {
            PrintingShell* shell;
            void print_page(const std::string& path, pdf::ResultSender sender) override {
                shell->printed.push_back(path);
                sender.succeed();
            }
        } printer;
        // The local struct cannot see the enclosing `this`, so it gets a pointer. It must be set
        // before work runs, since print_page follows it at once.
        printer.shell = this;
        work(printer);
        return std::nullopt;
    }
};

TEST(CommandScope, PrintingAndSearchingKeepToTheFileSystemFamilysScope) {
    testing_support::ScratchFamilies scope;
    PrintingShell shell;
    testing_support::InlineTasks tasks;
    app::LaunchInfo launch{{"/usr/bin/zuvra-markdown"}, "/"};
    app::DispatchEnv env{shell, tasks, launch, &scope.families};
    auto call = [&](const std::string& name, app::json args) {
        std::optional<app::Answer> answer;
        app::route_call(app::Call{name, std::move(args), {}}, [&](app::Answer a) { answer = std::move(a); }, env);
        // value() throws if nothing has answered yet, so this helper relies on the command
        // finishing before route_call returns, which InlineTasks is here to provide.
        return answer.value();
    };
    const std::string docs = scope.home + "/docs";
    const std::string profile = scope.folders.app_local_data + "/webkitgtk";
    fs::create_directories(docs);
    fs::create_directories(profile);
    fs::create_directories(scope.folders.resource);
    fs::create_symlink("/etc", docs + "/etc-link");
    fs::create_symlink(profile, docs + "/profile-link");
    // The NUL is added as a one-character string because a literal containing it would end there.
    const std::string nul_path = docs + "/a.pdf" + std::string(1, '\0') + "/etc/x";

    // Hides the Case above. A yes or no is enough here, since both permitted rows normalise to the
    // same docs/report.pdf.
    struct Case {
        std::string path;
        bool permitted;
    };
    const std::vector<Case> cases = {
        {docs + "/report.pdf", true},
        {docs + "/../docs/report.pdf", true},
        {"/etc/report.pdf", false},
        {"/proc/self", false},
        {"/usr/share/report.pdf", false},
        {profile + "/report.pdf", false},
        {scope.folders.resource + "/report.pdf", false},
        {docs + "/etc-link/report.pdf", false},  // through a link into a denied tree
        {docs + "/profile-link/report.pdf", false},
        {nul_path, false},  // cut at the NUL it would name another file
        {"relative/report.pdf", false},
    };
    for (const Case& c : cases) {
        // The shell is shared by all rows, so without this a refused row would find the path
        // printed by an earlier one.
        shell.printed.clear();
        const app::Answer printed = call("print_to_pdf", {{"path", c.path}});
        // The permitted paths name a file that is never created, so this also shows that a search
        // from an absent root answers normally with nothing found.
        const app::Answer searched = call("search_in_folder", {{"root", c.path}, {"query", "q"}, {"caseSensitive", false},
                                                               {"wholeWord", false}, {"useRegex", false}, {"maxResults", 0}});
        if (c.permitted) {
            EXPECT_TRUE(printed.ok()) << c.path;
            EXPECT_EQ(shell.printed, std::vector<std::string>{docs + "/report.pdf"}) << "the normalised path is printed";
            EXPECT_TRUE(searched.ok()) << c.path;
        } else {
            EXPECT_EQ(printed.error_text(), "forbidden path: " + c.path);
            EXPECT_TRUE(shell.printed.empty()) << c.path << ": nothing is printed";
            EXPECT_EQ(searched.error_text(), "forbidden path: " + c.path);
        }
    }
}

// The root passes the check although it holds the denied profile, so the walk itself has to ask
// about what it meets. Four routes are laid out: the profile inside the root, a link to the
// program folder, a link to `/etc` and a link to a single denied file.
TEST(CommandScope, AWalkFromAPermittedRootDoesNotEnterDeniedTrees) {
    testing_support::ScratchFamilies scope;
    testing_support::RecordingShell shell;
    testing_support::InlineTasks tasks;
    app::LaunchInfo launch{{"/usr/bin/zuvra-markdown"}, "/"};
    app::DispatchEnv env{shell, tasks, launch, &scope.families};
    const std::string data = scope.folders.app_local_data;
    // Also creates the data folder, which must exist before the links below can be placed in it.
    scope.scratch.file("home/.local/share/com.zuvra.markdown/notes.md", "needle\n");
    scope.scratch.file("home/.local/share/com.zuvra.markdown/webkitgtk/storage.txt", "needle\n");
    scope.scratch.file("opt/zuvra/readme.txt", "needle\n");
    fs::create_symlink(scope.folders.resource, data + "/program");
    fs::create_symlink("/etc", data + "/system");
    fs::create_symlink(scope.folders.resource + "/readme.txt", data + "/readme.txt");
    std::optional<app::Answer> answer;
    app::route_call(app::Call{"search_in_folder",
                              {{"root", data}, {"query", "needle"}, {"caseSensitive", false}, {"wholeWord", false},
                               {"useRegex", false}, {"maxResults", 0}},
                              {}},
                    [&](app::Answer a) { answer = std::move(a); }, env);
    ASSERT_TRUE(answer->ok()) << answer->error_text();
    ASSERT_EQ(answer->value["matches"].size(), 1u) << answer->value.dump();
    EXPECT_EQ(answer->value["matches"][0]["path"], data + "/notes.md");
    // Denied files are not even counted: one more here would mean that a file was read and its
    // matches merely dropped.
    EXPECT_EQ(answer->value["scanned_files"], 1);
}

}  // namespace
