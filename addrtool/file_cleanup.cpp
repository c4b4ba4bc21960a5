#include "addrtool/file_cleanup.h"

#include <filesystem>

#include "platform/db/database_files.h"

namespace addrtool {

namespace fs = std::filesystem;

namespace {

bool Inside(const fs::path& root, const fs::path& p) {
    auto r = root.begin();
    auto q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty())
            continue;  // the trailing separator of the root
        if (q == p.end() || *q != *r)
            return false;
    }
    return q != p.end();
}

}  // namespace

std::string NormaliseFolder(std::string folder) {
    for (char& ch : folder) {
        if (ch == '\\')
            ch = '/';
    }
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string NormaliseStoredPath(std::string path) {
    if (!path.empty() && (path.front() == '\\' || path.front() == '/'))
        path.erase(0, 1);
    for (char& ch : path) {
        if (ch == '\\')
            ch = '/';
    }
    return path;
}

CleanupResult DeleteFileInside(const std::string& folder, const std::string& file) {
    CleanupResult out;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    const fs::path target = fs::weakly_canonical(fs::absolute(file, ec), ec);
    if (ec || !Inside(root, target)) {
        out.outcome = FileOutcome::Outside;
        return out;
    }
    if (!fs::is_regular_file(fs::symlink_status(target, ec))) {
        out.outcome = FileOutcome::Missing;
        return out;
    }
    // A row naming the database's own files (the photo folder may hold it) must not delete
    // the journal under the programs that use it.
    if (dorvik::db::IsOpenDatabaseFile(target.string())) {
        out.outcome = FileOutcome::DeleteFailed;
        return out;
    }
    if (!fs::remove(target, ec) || ec) {
        out.outcome = FileOutcome::DeleteFailed;
        return out;
    }
    out.outcome = FileOutcome::Deleted;
    const fs::path dir = target.parent_path();
    if (Inside(root, dir) && fs::is_empty(dir, ec) && !ec) {
        out.folderEmptied = true;
        out.folder = fs::path(file).parent_path().string();
        out.folderRemoved = fs::remove(dir, ec) && !ec;
    }
    return out;
}

}  // namespace addrtool
