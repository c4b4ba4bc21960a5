/*
 * Loads the map library at run time and geocodes one house through its single entry point. A
 * successful load must come first, because until then every call yields nothing and geocoding
 * reports the house as not found. GeocodeHouse builds a JSON request, passes it through
 * MapLibrary::call and reads the coordinates from the JSON reply as text. ParseCoordinate turns
 * such text into a number separately.
 */
#include "addrtool/map_library.h"

#include <dlfcn.h>
#include <json/json.h>

#include <charconv>
#include <filesystem>
#include <vector>

namespace addrtool {

// The library is never unloaded: it stays until the program ends, as its callers expect.
MapLibrary::~MapLibrary() = default;

std::string MapLibrary::load(const std::string& folder) {
    if (handle_)
        return {};
    const std::string path = (std::filesystem::path(folder) / kMapLibraryFile).string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::string("File not found: ") + kMapLibraryFile;
    // RTLD_NOW resolves the library's functions here, so a missing dependency fails with a message
    // instead of during a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return std::string("Cannt load DLL ") + kMapLibraryFile + " " + path + " " + (why ? why : "");
    }
    void* entry = dlsym(handle, "K_PROCESS_DATA");
    if (!entry) {
        dlclose(handle);
        return "Function not found K_PROCESS_DATA " + path;
    }
    // Both members are set only after the entry point is found, so a failed load leaves the object
    // unloaded and can be retried.
    handle_ = handle;
    entry_ = reinterpret_cast<KProcessDataFunction>(entry);
    return {};
}

std::optional<std::string> MapLibrary::call(const std::string& request, int answerSize) const {
    if (!entry_)
        return std::nullopt;
    // answerSize must be at least 1, since the last byte is kept for the terminator: 1024 leaves
    // room for 1023 characters.
    std::vector<char> answer(static_cast<std::size_t>(answerSize), '\0');
    // The length passed includes the request's terminating null.
    const int result =
        entry_(request.c_str(), static_cast<int>(request.size() + 1), answer.data(), answerSize);
    if (result == 0)
        return std::nullopt;
    answer.back() = '\0';
    return std::string(answer.data());
}

std::string GeocodeRequest(const std::string& city, const std::string& street, const std::string& house,
                           int provider) {
    Json::Value address;
    address["CITY"] = city;
    address["Address"] = street;
    address["House"] = house;
    address["LAT"] = "0";
    address["LON"] = "0";
    Json::Value request;
    request["CMD"] = "GETCOORD";
    request["MAPPROVIDER"] = provider == 1 ? "GOOGLE" : "OPENSTREETMAP";
    request["Address"].append(address);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = true;
    return Json::writeString(writer, request);
}

Coordinates GeocodeHouse(const MapLibrary& lib, const std::string& city, const std::string& street,
                         const std::string& house, int provider) {
    Coordinates out;
    const auto answer = lib.call(GeocodeRequest(city, street, house, provider), 1024);
    if (!answer)
        return out;
    Json::Value reply;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::unique_ptr<Json::CharReader> parser(reader.newCharReader());
    // The object check matters because looking up a key in an array or a plain value would throw.
    if (!parser->parse(answer->data(), answer->data() + answer->size(), &reply, &errors) || !reply.isObject())
        return out;
    // A member of another kind than text or number reads as missing rather than throwing.
    auto text = [&reply](const char* key) {
        const Json::Value& v = reply[key];
        return v.isString() || v.isNumeric() ? v.asString() : std::string();
    };
    out.lat = text("LAT");
    out.lon = text("LON");
    // RES matches whether it arrives as the number 0 or the text "0".
    out.found = text("RES") == "0";
    return out;
}

double ParseCoordinate(const std::string& text) {
    std::string t = text;
    for (char& ch : t) {
        if (ch == ',')
            ch = '.';
    }
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be consumed: "55,75" gives 55.75, but "55.75 N" and empty text give 0,
    // the same as a real zero.
    if (ec != std::errc() || end != t.data() + t.size())
        return 0;
    return v;
}

}  // namespace addrtool
