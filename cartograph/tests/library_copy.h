// A copy of the built libk_cartograph.so in a temporary folder of its own, loaded the
// way its callers load it: by file name, with k_cartograph.ini and crash.log beside it.
#pragma once

#include <string>

#include "cartograph/k_cartograph.h"

namespace cartograph_test {

class LibraryCopy {
  public:
    LibraryCopy();   // copies the library; does not load it
    ~LibraryCopy();  // removes the folder (the library, once loaded, stays loaded)
    LibraryCopy(const LibraryCopy&) = delete;
    LibraryCopy& operator=(const LibraryCopy&) = delete;

    const std::string& Folder() const { return folder_; }
    std::string LibraryPath() const { return folder_ + "/libk_cartograph.so"; }
    std::string FileInFolder(const std::string& name) const { return folder_ + "/" + name; }

    // dlopen and dlsym; throws when either fails.
    KProcessDataFunction Load();

    void WriteSettings(const std::string& iniText) const;

  private:
    std::string folder_;
};

struct Answer {
    int result = 0;
    std::string text;  // what the buffer holds up to its first zero
};

// Calls the entry with a 4096-character buffer, as the drivers' server does.
Answer CallLibrary(KProcessDataFunction entry, const std::string& request);

std::string ReadFile(const std::string& path);

}  // namespace cartograph_test
