// Test helper for the Windows edition under wine: prints what Explorer would
// read from the .exe named by argv[1]: its manifest (resource 1 of type
// RT_MANIFEST) as it is, then the version block's fixed version and strings,
// one "Name=value" line each. Status 1 when either is missing.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

bool printManifest(const wchar_t* path) {
    const HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return false;
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    if (loaded != nullptr) {
        std::fwrite(LockResource(loaded), 1, SizeofResource(module, found), stdout);
        std::fputs("\n", stdout);
    }
    FreeLibrary(module);
    return loaded != nullptr;
}

bool printVersion(const wchar_t* path) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0) return false;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(path, 0, size, block.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        return false;
    std::printf("FixedFileVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                LOWORD(fixed->dwFileVersionLS));
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"ProductName",
                                L"ProductVersion", L"OriginalFilename"}) {
        wchar_t query[96];
        swprintf(query, 96, L"\\StringFileInfo\\040904B0\\%ls", name);
        wchar_t* value = nullptr;
        if (!VerQueryValueW(block.data(), query, reinterpret_cast<void**>(&value), &length)) {
            return false;
        }
        std::printf("%ls=%ls\n", name, value);
    }
    return true;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        std::fputs("usage: read_resources PROGRAM.exe\n", stderr);
        return 2;
    }
    const bool manifest = printManifest(arguments[1]);
    const bool version = printVersion(arguments[1]);
    return manifest && version ? 0 : 1;
}
