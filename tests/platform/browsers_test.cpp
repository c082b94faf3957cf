// Whether a browser runs over its data, told from the locks it holds there,
// against a stand-in process that holds them as the browser does, and the
// policies an administrator sets for the browsers in the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/browsers.h"
#include "platform/paths.h"
#include "tests/support/browser_lock_holder.h"
#include "tests/support/write_file.h"

#ifndef _WIN32
#include <limits.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/engine/test_tree.h"
#endif

namespace tidora::platform {
namespace {

namespace fs = std::filesystem;

struct Browser {
    const char* kind;
    std::function<bool(const std::string&)> running;
};

const std::vector<Browser> BROWSERS = {{"chromium", chromium_running},
                                       {"firefox", firefox_running}};

class BrowserLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = fs::temp_directory_path() /
                  ("tidora-browsers-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string folder() const { return path_to_utf8(folder_); }

    fs::path folder_;
};

TEST_F(BrowserLockTest, NoLockFilesIsNotRunning) {
    test::write_file(folder_ / "Cookies", "kept");
    for (const Browser& browser : BROWSERS) {
        EXPECT_FALSE(browser.running(folder())) << browser.kind;
        EXPECT_FALSE(browser.running(path_to_utf8(folder_ / "missing"))) << browser.kind;
    }
}

// While the stand-in holds the lock the browser runs; once it has ended it
// does not, although what it left stays: Firefox's parent.lock on Windows
// and, elsewhere, links that name the process that is gone.
TEST_F(BrowserLockTest, HeldLockIsRunningUntilItsHolderEnds) {
    for (const Browser& browser : BROWSERS) {
        const fs::path profile = folder_ / browser.kind;
        fs::create_directories(profile);
        test::BrowserLockHolder holder(browser.kind, profile);
        ASSERT_TRUE(holder.ready()) << browser.kind;
        EXPECT_TRUE(browser.running(path_to_utf8(profile))) << browser.kind;
        ASSERT_TRUE(holder.release()) << browser.kind;
        EXPECT_FALSE(fs::is_empty(profile)) << browser.kind;
        EXPECT_FALSE(browser.running(path_to_utf8(profile))) << browser.kind;
    }
}

#ifdef _WIN32

// The key every value of these tests lives in; the test removes it again.
constexpr wchar_t POLICY_KEY[] = L"SOFTWARE\\Policies\\Tidora Test\\Browser";

class BrowserPolicyTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            RegDeleteKeyExW(root, POLICY_KEY, KEY_WOW64_64KEY, 0);
    }

    // Sets `name` under the test key of `root`; false where the system
    // refuses (HKEY_LOCAL_MACHINE without administrator rights).
    static bool set_value(HKEY root, const wchar_t* name, DWORD type, const void* data,
                          DWORD size) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(root, POLICY_KEY, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        const bool set = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size) ==
                         ERROR_SUCCESS;
        RegCloseKey(key);
        return set;
    }
    static bool set_text(HKEY root, const wchar_t* name, DWORD type, const std::wstring& text) {
        return set_value(root, name, type, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
};

TEST_F(BrowserPolicyTest, ReadsTextValuesAsWritten) {
    const DWORD number = 1;
    ASSERT_TRUE(set_text(HKEY_CURRENT_USER, L"UserDataDir", REG_SZ,
                         L"${local_app_data}\\Chr\u00f6me Data"));
    ASSERT_TRUE(set_text(HKEY_CURRENT_USER, L"DiskCacheDir", REG_EXPAND_SZ, L"%TEMP%\\cache"));
    ASSERT_TRUE(set_text(HKEY_CURRENT_USER, L"Empty", REG_SZ, L""));
    ASSERT_TRUE(set_value(HKEY_CURRENT_USER, L"Number", REG_DWORD, &number, sizeof number));

    const std::string key = "Tidora Test\\Browser";
    EXPECT_EQ(browser_policy(key, "UserDataDir"), "${local_app_data}\\Chr\xc3\xb6me Data");
    EXPECT_EQ(browser_policy(key, "DiskCacheDir"), "%TEMP%\\cache");
    EXPECT_EQ(browser_policy(key, "Empty"), std::nullopt);
    EXPECT_EQ(browser_policy(key, "Number"), std::nullopt);
    EXPECT_EQ(browser_policy(key, "Missing"), std::nullopt);
    EXPECT_EQ(browser_policy("Tidora Test\\Missing", "UserDataDir"), std::nullopt);
}

TEST_F(BrowserPolicyTest, MachinePolicyComesBeforeTheUsers) {
    ASSERT_TRUE(set_text(HKEY_CURRENT_USER, L"UserDataDir", REG_SZ, L"C:\\user"));
    if (!set_text(HKEY_LOCAL_MACHINE, L"UserDataDir", REG_SZ, L"C:\\machine")) {
        if (std::getenv("CI") == nullptr)
            GTEST_SKIP() << "writing HKEY_LOCAL_MACHINE needs administrator rights";
        FAIL() << "cannot write HKEY_LOCAL_MACHINE";
    }
    EXPECT_EQ(browser_policy("Tidora Test\\Browser", "UserDataDir"), "C:\\machine");
}

#else

TEST(BrowserPolicy, NoneElsewhereThanWindows) {
    EXPECT_EQ(browser_policy("Google\\Chrome", "UserDataDir"), std::nullopt);
}

// A process number that was in use a moment ago and is no longer.
pid_t ended_process() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

std::string host_name() {
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

struct LinkCase {
    const char* name;
    // The link's target, or empty for a plain file in its place.
    std::string target;
    bool running;
};

TEST_F(BrowserLockTest, ChromiumLinkNamesALiveProcessOrAnotherHost) {
    const std::string dead = std::to_string(ended_process());
    const std::string live = std::to_string(getpid());
    const std::vector<LinkCase> cases = {
        {"this_host_ended_process", host_name() + "-" + dead, false},
        {"this_host_live_process", host_name() + "-" + live, true},
        {"other_host", "tidora-elsewhere.example-" + dead, true},
        // The number follows the last '-': this host's name with a dash
        // added is another host.
        {"other_host_with_dash", host_name() + "-x-" + dead, true},
        {"no_number", host_name() + "-", true},
        {"number_with_text", host_name() + "-" + dead + "x", true},
        {"process_group", host_name() + "-0", true},
        {"no_dash", "garbage", true},
        {"plain_file", "", true},
    };
    for (const LinkCase& c : cases) {
        const fs::path lock = folder_ / "SingletonLock";
        if (c.target.empty())
            test::write_file(lock, "x");
        else
            fs::create_symlink(c.target, lock);
        EXPECT_EQ(chromium_running(folder()), c.running) << c.name;
        fs::remove(lock);
    }
}

// A host name with dashes of its own, set in a host name namespace of the
// test's own: the process number follows the last dash.
TEST_F(BrowserLockTest, ChromiumLinkOfAHostNameWithDashes) {
    const std::string dead = std::to_string(ended_process());
    const std::string live = std::to_string(getpid());
    const std::string host = "tidora-test-host";
    const std::string folder_path = folder();
    const std::optional<std::string> answers = test::run_in_child(
        [&] {
            return (unshare(CLONE_NEWUTS) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWUTS) == 0) &&
                   sethostname(host.c_str(), host.size()) == 0;
        },
        [&] {
            std::string said;
            for (const std::string& process : {dead, live}) {
                const fs::path lock = fs::path(folder_path) / "SingletonLock";
                fs::create_symlink(host + "-" + process, lock);
                said += chromium_running(folder_path) ? 'y' : 'n';
                fs::remove(lock);
            }
            return said;
        });
    if (!answers && std::getenv("CI") == nullptr)
        GTEST_SKIP() << "this system gives the test no host name of its own";
    EXPECT_EQ(answers, "ny");
}

TEST_F(BrowserLockTest, FirefoxLinkNamesALiveLocalProcessOrAnotherHost) {
    const std::string dead = std::to_string(ended_process());
    const std::string live = std::to_string(getpid());
    // .parentlock without a lock, as Firefox leaves it when it ends.
    test::write_file(folder_ / ".parentlock", "");
    const std::vector<LinkCase> cases = {
        {"loopback_ended_process", "127.0.0.1:+" + dead, false},
        {"loopback_elsewhere_in_127", "127.0.1.1:+" + dead, false},
        {"ipv6_loopback_ended_process", "::1:+" + dead, false},
        {"loopback_live_process", "127.0.0.1:+" + live, true},
        {"other_host", "192.0.2.7:+" + dead, true},
        {"host_name_instead_of_address", "localhost:+" + dead, true},
        {"no_plus", "127.0.0.1:" + dead, true},
        {"no_number", "127.0.0.1:+", true},
        {"no_colon", "garbage", true},
        {"plain_file", "", true},
    };
    for (const LinkCase& c : cases) {
        const fs::path lock = folder_ / "lock";
        if (c.target.empty())
            test::write_file(lock, "x");
        else
            fs::create_symlink(c.target, lock);
        EXPECT_EQ(firefox_running(folder()), c.running) << c.name;
        fs::remove(lock);
    }
}

// The fcntl lock alone tells that Firefox runs, whatever its link says.
TEST_F(BrowserLockTest, FirefoxFcntlLockAloneIsRunning) {
    test::BrowserLockHolder holder("firefox", folder_);
    ASSERT_TRUE(holder.ready());
    fs::remove(folder_ / "lock");
    EXPECT_TRUE(firefox_running(folder()));
    fs::create_symlink("127.0.0.1:+" + std::to_string(ended_process()), folder_ / "lock");
    EXPECT_TRUE(firefox_running(folder()));
    ASSERT_TRUE(holder.release());
    EXPECT_FALSE(firefox_running(folder()));
}

// A link or a pipe in .parentlock's place is never opened through or waited
// on: it cannot say, so Firefox counts as running.
TEST_F(BrowserLockTest, FirefoxParentLockThatIsNoFileIsRunning) {
    fs::create_symlink(folder_ / "elsewhere", folder_ / ".parentlock");
    EXPECT_TRUE(firefox_running(folder()));
    fs::remove(folder_ / ".parentlock");
    ASSERT_EQ(mkfifo((folder_ / ".parentlock").c_str(), 0600), 0);
    EXPECT_TRUE(firefox_running(folder()));
}

#endif

} // namespace
} // namespace tidora::platform
