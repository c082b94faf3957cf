// A user's browsers as the tests build them, in the layout of the system the
// tests run on: Google Chrome with a "Local State" that names three profiles
// (one of them missing) and Firefox with a profiles.ini that names one
// relative and one absolute profile. Each profile holds its caches and,
// beside them, what no clean may touch. Nothing is copied from a real
// browser; the contents are made up.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/browsers.h"
#include "platform/paths.h"
#include "tests/support/write_file.h"

namespace tidora::test {

class BrowserTree {
public:
    explicit BrowserTree(const std::filesystem::path& root) {
        const std::filesystem::path home = root / "home";
        places.home = utf8(home);
#ifdef _WIN32
        places.local_app_data = utf8(home / "AppData" / "Local");
        places.roaming_app_data = utf8(home / "AppData" / "Roaming");
        chrome_data = home / "AppData" / "Local" / "Google" / "Chrome" / "User Data";
        chrome_cache_base = chrome_data;
        firefox_data = home / "AppData" / "Roaming" / "Mozilla" / "Firefox";
        firefox_cache = home / "AppData" / "Local" / "Mozilla" / "Firefox";
#else
        places.config_home = utf8(home / ".config");
        places.cache_home = utf8(home / ".cache");
        chrome_data = home / ".config" / "google-chrome";
        chrome_cache_base = home / ".cache" / "google-chrome";
        firefox_data = home / ".mozilla" / "firefox";
        firefox_cache = home / ".cache" / "mozilla" / "firefox";
#endif
        firefox_elsewhere = home / "Firefox profile elsewhere";
    }

    // Chrome's data with its Local State, its two present profiles and its
    // browser-wide caches.
    void make_chrome() const {
        write_file(chrome_data / "Local State",
                   R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},)"
                   R"("Profile 1":{"name":"Work"},"Profile 2":{"name":"Gone"}},)"
                   R"("last_used":"Default"}})");
        for (const char* profile : {"Default", "Profile 1"}) {
            write_file(chrome_cache_base / profile / "Cache" / "Cache_Data" / "data_0", 4096);
            write_file(chrome_cache_base / profile / "Cache" / "Cache_Data" / "f_000001", 700);
            write_file(chrome_cache_base / profile / "Code Cache" / "js" / "index", 300);
            write_file(chrome_data / profile / "GPUCache" / "data_1", 200);
            write_file(chrome_data / profile / "Cookies", std::string("cookie jar of ") + profile);
            write_file(chrome_data / profile / "History", "visited pages");
            write_file(chrome_data / profile / "Login Data", "saved passwords");
            write_file(chrome_data / profile / "Preferences", "{}");
            write_file(chrome_data / profile / "Local Storage" / "leveldb" / "000003.log", "ls");
            write_file(chrome_data / profile / "IndexedDB" / "https_example.org_0" / "LOG", "db");
            // Named like a cache, but a site's offline data: never cleaned.
            write_file(chrome_data / profile / "Service Worker" / "CacheStorage" / "index", "sw");
        }
        write_file(chrome_data / "ShaderCache" / "data_0", 500);
        write_file(chrome_data / "GrShaderCache" / "data_1", 600);
    }

    // Firefox's profiles.ini, its relative and absolute profiles and their
    // cache2 folders.
    void make_firefox() const {
        write_file(firefox_data / "profiles.ini", "[Install4F96D1932A9F858E]\n"
                                                  "Default=Profiles/abc.default-release\n"
                                                  "Locked=1\n\n"
                                                  "[Profile1]\n"
                                                  "Name=elsewhere\n"
                                                  "IsRelative=0\n"
                                                  "Path=" +
                                                      utf8(firefox_elsewhere) +
                                                      "\n\n"
                                                      "[Profile0]\n"
                                                      "Name=default-release\n"
                                                      "IsRelative=1\n"
                                                      "Path=Profiles/abc.default-release\n"
                                                      "Default=1\n\n"
                                                      "[General]\n"
                                                      "StartWithLastProfile=1\n"
                                                      "Version=2\n");
        for (const std::filesystem::path& profile :
             {firefox_data / "Profiles" / "abc.default-release", firefox_elsewhere}) {
            write_file(profile / "cookies.sqlite", "cookies");
            write_file(profile / "places.sqlite", "history");
            write_file(profile / "logins.json", "passwords");
            write_file(profile / "storage" / "default" / "https+++example.org" / "ls" / "data",
                       "site data");
        }
        write_file(firefox_relative_cache() / "entries" / "ABC", 2048);
        write_file(firefox_elsewhere / "cache2" / "entries" / "DEF", 1024);
        // Beside cache2 in the local folder, and not one of the caches named.
        write_file(firefox_cache / "Profiles" / "abc.default-release" / "startupCache" / "s.bin",
                   "startup");
    }

    std::filesystem::path firefox_relative_cache() const {
        return firefox_cache / "Profiles" / "abc.default-release" / "cache2";
    }

    // The cache folders find_browser_caches names for both, in its order.
    std::vector<std::string> chrome_caches() const {
        std::vector<std::string> folders;
        for (const char* profile : {"Default", "Profile 1"}) {
            folders.push_back(utf8(chrome_cache_base / profile / "Cache"));
            folders.push_back(utf8(chrome_cache_base / profile / "Code Cache"));
            folders.push_back(utf8(chrome_data / profile / "GPUCache"));
        }
        folders.push_back(utf8(chrome_data / "ShaderCache"));
        folders.push_back(utf8(chrome_data / "GrShaderCache"));
        return folders;
    }
    std::vector<std::string> firefox_caches() const {
        return {utf8(firefox_elsewhere / "cache2"), utf8(firefox_relative_cache())};
    }

    static std::string utf8(const std::filesystem::path& path) {
        return platform::path_to_utf8(path);
    }

    BrowserPlaces places;
    std::filesystem::path chrome_data;
    std::filesystem::path chrome_cache_base;
    std::filesystem::path firefox_data;
    std::filesystem::path firefox_cache;
    std::filesystem::path firefox_elsewhere;
};

} // namespace tidora::test
