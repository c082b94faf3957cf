// The manifest of each Windows program, read back out of the built executable
// as the loader reads it: resource 1 of type RT_MANIFEST, made into an
// activation context whose settings the system itself then reports. A wrong
// namespace or a misspelt element is not an error to the system, only a
// setting it never sees, so the settings are asked for, not looked for in the
// text. The programs lie beside this test in bin/, as in the portable folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

const wchar_t* const WINDOWS_SETTINGS_2005 =
    L"http://schemas.microsoft.com/SMI/2005/WindowsSettings";
const wchar_t* const WINDOWS_SETTINGS_2016 =
    L"http://schemas.microsoft.com/SMI/2016/WindowsSettings";
// RT_MANIFEST and CREATEPROCESS_MANIFEST_RESOURCE_ID, which the headers give
// as narrow names in a build without UNICODE.
const LPCWSTR MANIFEST_TYPE = MAKEINTRESOURCEW(24);
const LPCWSTR PROGRAM_MANIFEST = MAKEINTRESOURCEW(1);
// supportedOS of Windows 10 and 11.
const GUID WINDOWS_10 = {
    0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};

struct Program {
    const wchar_t* file;
    const char* test_name;
};

void PrintTo(const Program& program, std::ostream* out) {
    *out << program.test_name;
}

std::wstring beside_this_test(const wchar_t* file) {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L'\\') + 1) + file;
}

struct ActivationContextRelease {
    void operator()(HANDLE context) const { ReleaseActCtx(context); }
};
using ActivationContext = std::unique_ptr<void, ActivationContextRelease>;

// An answer of QueryActCtxW, in storage aligned for any of its structures.
std::vector<ULONGLONG> query(HANDLE context, ULONG info_class, DWORD* index = nullptr) {
    std::vector<ULONGLONG> answer(1024);
    SIZE_T written = 0;
    if (!QueryActCtxW(0, context, index, info_class, answer.data(),
                      answer.size() * sizeof(ULONGLONG), &written))
        return {};
    answer.resize((written + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
    return answer;
}

class ProgramManifestTest : public testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        path_ = beside_this_test(GetParam().file);
        ASSERT_NE(GetFileAttributesW(path_.c_str()), INVALID_FILE_ATTRIBUTES) << "no " << path_;
    }

    // The context the loader would build for the program: it fails where
    // Windows would refuse to start it.
    ActivationContext activation_context() const {
        ACTCTXW request{};
        request.cbSize = sizeof(request);
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path_.c_str();
        request.lpResourceName = PROGRAM_MANIFEST;
        HANDLE context = CreateActCtxW(&request);
        if (context == INVALID_HANDLE_VALUE)
            return nullptr;
        return ActivationContext(context);
    }

    static std::wstring setting(HANDLE context, const wchar_t* name_space, const wchar_t* name) {
        std::wstring value(64, L'\0');
        SIZE_T written = 0;
        if (!QueryActCtxSettingsW(0, context, name_space, name, value.data(), value.size(),
                                  &written))
            return L"(not set)";
        return value.c_str();
    }

    std::wstring path_;
};

// A second manifest, such as a toolchain's default one, would leave to the
// order of resources which one Windows reads.
TEST_P(ProgramManifestTest, IsTheProgramsOnlyManifest) {
    HMODULE module = LoadLibraryExW(path_.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "cannot open " << path_;
    // Each manifest as "name/language".
    struct Found {
        HMODULE module;
        std::vector<std::wstring> manifests;
    } found{module, {}};
    EnumResourceNamesW(
        module, MANIFEST_TYPE,
        [](HMODULE, LPCWSTR type, LPWSTR name, LONG_PTR context) -> BOOL {
            auto& found = *reinterpret_cast<Found*>(context);
            EnumResourceLanguagesW(
                found.module, type, name,
                [](HMODULE, LPCWSTR, LPCWSTR name, WORD language, LONG_PTR context) -> BOOL {
                    std::wstring manifest = IS_INTRESOURCE(name)
                                                ? std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                                : std::wstring(name);
                    manifest += L"/" + std::to_wstring(language);
                    reinterpret_cast<Found*>(context)->manifests.push_back(manifest);
                    return TRUE;
                },
                context);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    FreeLibrary(module);
    std::wstring listed;
    for (const std::wstring& manifest : found.manifests)
        listed += manifest + L" ";
    ASSERT_EQ(found.manifests.size(), 1u) << "manifests (name/language): " << listed;
    EXPECT_EQ(found.manifests[0].substr(0, 2), L"1/") << "manifests (name/language): " << listed;
}

TEST_P(ProgramManifestTest, MakesTheProgramAwareOfTheSystemDpi) {
    const ActivationContext context = activation_context();
    ASSERT_TRUE(context) << "the system refuses the manifest: " << GetLastError();
    EXPECT_EQ(setting(context.get(), WINDOWS_SETTINGS_2005, L"dpiAware"), L"true");
    EXPECT_EQ(setting(context.get(), WINDOWS_SETTINGS_2016, L"dpiAwareness"), L"system");
}

TEST_P(ProgramManifestTest, DeclaresWindows10LongPathsCommonControls6AndNoElevation) {
    const ActivationContext context = activation_context();
    ASSERT_TRUE(context) << "the system refuses the manifest: " << GetLastError();

    // Windows 10 version 1903 added a field (MaxVersionTested) to each
    // element that these headers do not have yet, and wine answers in that
    // layout: the identifier is looked for anywhere in the answer.
    const std::vector<ULONGLONG> compatibility =
        query(context.get(), CompatibilityInformationInActivationContext);
    ASSERT_FALSE(compatibility.empty()) << GetLastError();
    const auto* bytes = reinterpret_cast<const unsigned char*>(compatibility.data());
    bool windows_10 = false;
    for (std::size_t at = 0; at + sizeof(GUID) <= compatibility.size() * sizeof(ULONGLONG); at += 4)
        windows_10 = windows_10 || std::memcmp(bytes + at, &WINDOWS_10, sizeof(GUID)) == 0;
    EXPECT_TRUE(windows_10) << "no supportedOS of Windows 10";

    EXPECT_EQ(setting(context.get(), WINDOWS_SETTINGS_2016, L"longPathAware"), L"true");

    const std::vector<ULONGLONG> run_level =
        query(context.get(), RunlevelInformationInActivationContext);
    ASSERT_FALSE(run_level.empty()) << GetLastError();
    const auto& level =
        *reinterpret_cast<const ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION*>(run_level.data());
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);

    // Assembly 1 is the program itself; its dependencies follow, each as the
    // system resolved it.
    std::vector<std::wstring> dependencies;
    for (DWORD index = 2; index < 16; ++index) {
        const std::vector<ULONGLONG> assembly =
            query(context.get(), AssemblyDetailedInformationInActivationContext, &index);
        if (assembly.empty())
            break;
        const auto& information =
            *reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(
                assembly.data());
        dependencies.emplace_back(information.lpAssemblyEncodedAssemblyIdentity);
    }
    ASSERT_EQ(dependencies.size(), 1u);
    EXPECT_EQ(dependencies[0].rfind(L"Microsoft.Windows.Common-Controls,", 0), 0u)
        << dependencies[0];
    EXPECT_NE(dependencies[0].find(L"version=\"6."), std::wstring::npos) << dependencies[0];
}

INSTANTIATE_TEST_SUITE_P(WindowsPrograms, ProgramManifestTest,
                         testing::Values(Program{L"tidora.exe", "tidora"},
                                         Program{L"tidora-cli.exe", "tidora_cli"}),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.test_name);
                         });

} // namespace
