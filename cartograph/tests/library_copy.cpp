/*
 * Gives the tests a private copy of the library in a new temporary folder, so files beside it
 * belong to that copy alone. The constructor copies, Load opens the copy and returns its entry
 * point, and CallLibrary sends a request through that entry.
 */
#include "library_copy.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace cartograph_test {

LibraryCopy::LibraryCopy() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cartograph_test_XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable text that ends in a zero.
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    folder_ = buffer.data();
    std::filesystem::copy_file(CARTOGRAPH_LIBRARY_PATH, LibraryPath());
}

LibraryCopy::~LibraryCopy() {
    // With an error code remove_all reports a failed deletion there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

KProcessDataFunction LibraryCopy::Load() {
    // The handle is not closed, which keeps the returned function pointer valid after this object
    // is gone.
    void* handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        throw std::runtime_error(std::string("dlopen: ") + dlerror());
    void* entry = dlsym(handle, "K_PROCESS_DATA");
    if (entry == nullptr)
        throw std::runtime_error("K_PROCESS_DATA is not exported");
    return reinterpret_cast<KProcessDataFunction>(entry);
}

void LibraryCopy::WriteSettings(const std::string& iniText) const {
    std::ofstream(FileInFolder("k_cartograph.ini"), std::ios::trunc) << iniText;
}

Answer CallLibrary(KProcessDataFunction entry, const std::string& request) {
    std::vector<char> buffer(4096, '\0');
    Answer answer;
    answer.result = entry(request.c_str(), static_cast<int>(request.size() + 1), buffer.data(),
                          static_cast<int>(buffer.size()));
    answer.text = buffer.data();
    return answer;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace cartograph_test
