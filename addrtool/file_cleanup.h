// Deleting the file an old photo or recording row names, confined to the chosen folder.
#pragma once

#include <string>

namespace addrtool {

// The folder as typed, with "/" for "\" and one trailing "/".
std::string NormaliseFolder(std::string folder);
// The stored path without one leading "\" or "/", with "/" for "\".
std::string NormaliseStoredPath(std::string path);

enum class FileOutcome { Outside, Missing, Deleted, DeleteFailed };

struct CleanupResult {
    FileOutcome outcome = FileOutcome::Missing;
    // Set after a deletion emptied the file's folder (never the chosen folder itself).
    bool folderEmptied = false;
    bool folderRemoved = false;
    std::string folder;  // the emptied folder, as the log names it
};

// Deletes folder + path when it lies inside the folder once ".." and links are resolved,
// and removes the file's folder when that left it empty.
CleanupResult DeleteFileInside(const std::string& folder, const std::string& file);

}  // namespace addrtool
