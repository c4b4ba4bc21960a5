// The map library libk_cartograph.so beside the program, loaded once, and the geocoding
// request the address utility sends it.
#pragma once

#include <optional>
#include <string>

#include "cartograph/k_cartograph.h"

namespace addrtool {

class MapLibrary {
  public:
    MapLibrary() = default;
    ~MapLibrary();
    MapLibrary(const MapLibrary&) = delete;
    MapLibrary& operator=(const MapLibrary&) = delete;

    // Loads the library from the folder; gives the message for the user, empty on success
    // and when it is loaded already.
    std::string load(const std::string& folder);
    bool ready() const { return entry_ != nullptr; }

    // The answer, or nothing when the library refuses the request or is not loaded.
    std::optional<std::string> call(const std::string& request, int answerSize) const;

  private:
    void* handle_ = nullptr;
    KProcessDataFunction entry_ = nullptr;
};

inline constexpr char kMapLibraryFile[] = "libk_cartograph.so";

struct Coordinates {
    bool found = false;
    std::string lat;  // as the library wrote them, with a decimal point
    std::string lon;
};

// The GETCOORD request for one house; provider 0 OpenStreetMap, 1 Google.
std::string GeocodeRequest(const std::string& city, const std::string& street, const std::string& house,
                           int provider);
Coordinates GeocodeHouse(const MapLibrary& lib, const std::string& city, const std::string& street,
                         const std::string& house, int provider);

// A number with a decimal point or comma, whatever the user's locale; 0 when the text is
// not one.
double ParseCoordinate(const std::string& text);

}  // namespace addrtool
