// What Windows reads of oggplay.exe before it runs it, read back as Windows reads it: the
// version that the file's properties show (the version library), and the manifest that
// the loader makes the program's activation context of.

#include "run_program.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::wstring program = wide(OGGPLAY);

// CREATEPROCESS_MANIFEST_RESOURCE_ID and RT_MANIFEST, which the headers give as narrow
// names unless the program is built for UNICODE.
const wchar_t *const manifestId = MAKEINTRESOURCEW(1);
const wchar_t *const manifestType = MAKEINTRESOURCEW(24);

// The project's version in the four numbers of a Windows version, the missing ones 0.
std::array<unsigned, 4> versionNumbers() {
    std::array<unsigned, 4> numbers{};
    std::sscanf(OGGPLAY_VERSION, "%u.%u.%u.%u", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    return numbers;
}

std::vector<char> versionInfo() {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<char> info(size);
    if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, info.data()))
        info.clear();
    return info;
}

TEST(VersionResource, HoldsTheProjectsVersionInNumbers) {
    std::vector<char> info = versionInfo();
    ASSERT_FALSE(info.empty()) << "oggplay.exe has no version resource";
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &size));
    ASSERT_GE(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const std::array<unsigned, 4> n = versionNumbers();
    const std::array<unsigned, 4> file = {
        HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
        HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
    const std::array<unsigned, 4> product = {
        HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
        HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
    EXPECT_EQ(file, n);
    EXPECT_EQ(product, n);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
}

// The strings of the properties, in the language that the resource names as its own.
TEST(VersionResource, NamesTheProductAndItsVersion) {
    std::vector<char> info = versionInfo();
    ASSERT_FALSE(info.empty()) << "oggplay.exe has no version resource";
    struct Translation {
        WORD language;
        WORD codePage;
    } *translations = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void **>(&translations), &size));
    ASSERT_GE(size, sizeof(Translation));
    wchar_t block[64];
    swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translations->language,
             translations->codePage);

    const std::wstring version = wide(OGGPLAY_VERSION);
    const struct {
        const wchar_t *name;
        std::wstring value;
    } strings[] = {
        {L"ProductName", L"oggplay"},  {L"ProductVersion", version},
        {L"FileVersion", version},     {L"OriginalFilename", L"oggplay.exe"},
        {L"InternalName", L"oggplay"},
    };
    for (const auto &[name, expected] : strings) {
        wchar_t *value = nullptr;
        UINT length = 0;
        const std::wstring query = block + std::wstring(name);
        if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void **>(&value),
                            &length)) {
            ADD_FAILURE() << "no " << std::string(name, name + wcslen(name));
            continue;
        }
        EXPECT_EQ(std::wstring(value), expected) << std::string(name, name + wcslen(name));
    }
    for (const wchar_t *name : {L"FileDescription", L"LegalCopyright"}) {
        wchar_t *value = nullptr;
        UINT length = 0;
        const std::wstring query = block + std::wstring(name);
        EXPECT_TRUE(VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void **>(&value),
                                   &length) &&
                    length > 1)
            << std::string(name, name + wcslen(name)) << " is missing or empty";
    }
}

// The manifest as the program's activation context, which Windows makes of it at the start
// and which a manifest it cannot parse fails.
struct ActivationContext {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ActivationContext() {
        ACTCTXW context = {};
        context.cbSize = sizeof(context);
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = program.c_str();
        context.lpResourceName = manifestId;
        handle = CreateActCtxW(&context);
    }
    ~ActivationContext() {
        if (handle != INVALID_HANDLE_VALUE)
            ReleaseActCtx(handle);
    }
};

TEST(Manifest, AsksForLongPaths) {
    ActivationContext context;
    ASSERT_NE(context.handle, INVALID_HANDLE_VALUE)
        << "oggplay.exe has no manifest that Windows reads: error " << GetLastError();
    wchar_t value[16] = {};
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxSettingsW(0, context.handle,
                                     L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                     L"longPathAware", value, 16, &written))
        << "no longPathAware: error " << GetLastError();
    EXPECT_EQ(std::wstring(value), L"true");
}

TEST(Manifest, NamesWindows7To11AsSupported) {
    ActivationContext context;
    ASSERT_NE(context.handle, INVALID_HANDLE_VALUE)
        << "oggplay.exe has no manifest that Windows reads: error " << GetLastError();
    // ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION: a count, then that many elements, each a
    // GUID and its type (1 for a version of Windows). Windows 10 1903 and Wine give each
    // element a maxversiontested as well (8 bytes, aligned to 8), which mingw-w64's headers
    // lack; older Windows do not. The size that the query writes tells which.
    std::vector<unsigned char> information(4096);
    SIZE_T written = 0;
    ASSERT_TRUE(QueryActCtxW(0, context.handle, nullptr,
                             CompatibilityInformationInActivationContext, information.data(),
                             information.size(), &written))
        << "error " << GetLastError();
    DWORD count = 0;
    ASSERT_GE(written, sizeof(count));
    std::memcpy(&count, information.data(), sizeof(count));
    const std::size_t header = written == 4 + 20 * count ? 4 : 8;
    const std::size_t element = header == 4 ? 20 : 32;
    ASSERT_EQ(written, header + element * count);
    std::vector<GUID> named;
    for (DWORD i = 0; i < count; ++i) {
        GUID id;
        DWORD type;
        std::memcpy(&id, &information[header + i * element], sizeof(id));
        std::memcpy(&type, &information[header + i * element + sizeof(id)], sizeof(type));
        if (type == 1)
            named.push_back(id);
    }

    const struct {
        const char *windows;
        GUID id;
    } versions[] = {
        {"Windows 7",
         {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}}},
        {"Windows 8",
         {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}}},
        {"Windows 8.1",
         {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}}},
        {"Windows 10 and 11",
         {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}}},
    };
    for (const auto &[windows, id] : versions) {
        const bool found = std::any_of(named.begin(), named.end(),
                                       [&](const GUID &each) { return IsEqualGUID(each, id); });
        EXPECT_TRUE(found) << windows << " is not named";
    }
}

// oggplay takes its arguments in UTF-16 itself, on every Windows: the manifest sets no
// code page, which would change the narrow calls of the libraries on some Windows alone.
TEST(Manifest, RunsAsInvokerAndKeepsTheCodePage) {
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << "error " << GetLastError();
    HRSRC found = FindResourceW(module, manifestId, manifestType);
    ASSERT_NE(found, nullptr) << "oggplay.exe has no manifest";
    const char *bytes = static_cast<const char *>(LockResource(LoadResource(module, found)));
    const std::string manifest(bytes, SizeofResource(module, found));
    FreeLibrary(module);

    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
    EXPECT_EQ(manifest.find("<activeCodePage"), std::string::npos);
}

} // namespace
