// Folder creation, write-then-rename of target files, JSON description frame.
#include "ObjectTracker/Target/TargetFileWriter.h"

#include <fstream>
#include <system_error>

namespace ZELKSDK {

namespace fs = std::filesystem;

// Creates target folders, writes files so that they appear only when finished, and frames the JSON
// descriptions. A PendingTargetFiles object lists the final path of each file; writeStream and
// writeFile fill the matching temporaries, and commit renames them. Whatever is still listed at
// destruction is discarded. Callers create the folder first, since the write functions do not.
bool createTargetFolder(const fs::path& folder) noexcept {
  try {
    if (folder.empty()) return false;
    std::error_code ec;
    // The returned bool is ignored because it is also false for a folder that already exists; only
    // the error code tells a failure.
    fs::create_directories(folder, ec);
    if (ec) return false;
    return fs::is_directory(folder, ec) && !ec;
  } catch (...) {
    return false;
  }
}

// The result depends on the final path alone. Writing, commit and discard each compute it anew and
// have to arrive at the same name.
fs::path temporaryFilePath(const fs::path& finalPath) {
  fs::path temporary = finalPath.parent_path();
  temporary /= ".tmp_" + finalPath.filename().string();
  return temporary;
}

PendingTargetFiles::~PendingTargetFiles() { discard(); }

bool PendingTargetFiles::writeStream(const fs::path& finalPath, bool binary,
                                     const std::function<void(std::ostream&)>& writer) {
  try {
    const fs::path temporary = temporaryFilePath(finalPath);
    // Registered before opening, so that whatever gets created is removed
    // again if this save does not complete.
    mFinalPaths.push_back(finalPath);
    std::ios::openmode mode = std::ios::out | std::ios::trunc;
    if (binary) mode |= std::ios::binary;
    std::ofstream stream(temporary.string(), mode);
    if (!stream.is_open()) return false;
    writer(stream);
    if (!stream) return false;
    stream.flush();
    if (!stream) return false;
    // Closed explicitly because a failure to close sets the fail bit, which the stream's
    // destructor could not report.
    stream.close();
    return !stream.fail();
  } catch (...) {
    return false;
  }
}

bool PendingTargetFiles::writeFile(const fs::path& finalPath,
                                   const std::function<bool(const fs::path& temporaryPath)>& writer) {
  try {
    const fs::path temporary = temporaryFilePath(finalPath);
    // Registered before the writer runs, so a partly written file is removed as well when the
    // writer fails or throws.
    mFinalPaths.push_back(finalPath);
    if (!writer(temporary)) return false;
    std::error_code ec;
    return fs::is_regular_file(temporary, ec) && !ec;
  } catch (...) {
    return false;
  }
}

bool PendingTargetFiles::commit() noexcept {
  try {
    while (!mFinalPaths.empty()) {
      const fs::path& finalPath = mFinalPaths.back();
      std::error_code ec;
      fs::rename(temporaryFilePath(finalPath), finalPath, ec);
      if (ec) return false;  // the remaining temporaries go with discard()
      // Removed only after its rename succeeded, so the list holds just the files still under
      // temporary names. finalPath refers into the vector and must not be used after this.
      mFinalPaths.pop_back();
    }
    return true;
  } catch (...) {
    return false;
  }
}

// After a complete commit the list is empty, and the destructor's call does nothing.
void PendingTargetFiles::discard() noexcept {
  try {
    for (const fs::path& finalPath : mFinalPaths) {
      std::error_code ec;
      const fs::path temporary = temporaryFilePath(finalPath);
      // Only files are removed: a directory in the way is not ours.
      if (fs::is_regular_file(fs::symlink_status(temporary, ec))) fs::remove(temporary, ec);
    }
  } catch (...) {
  }
  mFinalPaths.clear();
}

void writeJSONDescription(std::ostream& stream,
                          const std::function<void(cereal::JSONOutputArchive&)>& writeMembers) {
  // Local to this function so that its destructor finishes the JSON text before the caller checks
  // and flushes the stream.
  cereal::JSONOutputArchive archive(stream);
  archive.startNode();  // unnamed first value: "value0"
  writeMembers(archive);
  archive.finishNode();
}

void saveVector2dJSON(cereal::JSONOutputArchive& archive, const std::string& name, const Eigen::Vector2d& value) {
  // Named locals, because the name-value pairs keep only the character pointers, which must stay
  // valid until the archive has written them.
  const std::string first = name + "(0)";
  const std::string second = name + "(1)";
  archive(cereal::make_nvp(first.c_str(), value(0)), cereal::make_nvp(second.c_str(), value(1)));
}

}  // namespace ZELKSDK
