// Shared pieces of the target folder writers: creating the folder, writing
// each file under a temporary name and putting the finished files in place,
// and the JSON description frame and pair helper.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <cereal/archives/json.hpp>

namespace ZELKSDK {

// Creates the folder with all missing parents; an existing folder is reused.
// False when it cannot be created or the path is not a directory.  Never throws.
bool createTargetFolder(const std::filesystem::path& folder) noexcept;

// The name under which a file is written before it replaces the final one:
// ".tmp_" + file name, in the same folder (so that the rename stays on one
// file system).  The extension stays last, so writers that choose the format
// by the file name's ending (the PNG writer) treat it as the final file.
std::filesystem::path temporaryFilePath(const std::filesystem::path& finalPath);

// The files of one save.  Each file is written completely under its
// temporary name; only when every file of the save was written does commit()
// rename them over the old files, so a failed save leaves the files of an
// earlier save whole.  Temporaries that were not committed are removed by the
// destructor.  No member lets an exception out.
class PendingTargetFiles {
 public:
  PendingTargetFiles() = default;
  PendingTargetFiles(const PendingTargetFiles&) = delete;
  PendingTargetFiles& operator=(const PendingTargetFiles&) = delete;
  ~PendingTargetFiles();

  // Opens the temporary of finalPath (binary or text mode, truncating), lets
  // writer fill the stream, then flushes and closes it.  False when the file
  // cannot be opened, the writer throws, or any write, flush or close fails.
  bool writeStream(const std::filesystem::path& finalPath, bool binary,
                   const std::function<void(std::ostream&)>& writer);

  // For writers that take a file name: writer is given the temporary path
  // and answers whether it wrote the file.
  bool writeFile(const std::filesystem::path& finalPath,
                 const std::function<bool(const std::filesystem::path& temporaryPath)>& writer);

  // Renames the temporaries over their final names, the last written first,
  // so the first file written (the description) is the last to appear, as it
  // is the last to be completed.  Stops at the first failure and answers false.
  bool commit() noexcept;

  // Removes every temporary not yet committed.
  void discard() noexcept;

 private:
  std::vector<std::filesystem::path> mFinalPaths;  // in the order written
};

// Writes a description: the record object as the archive's first, unnamed
// value ("value0"), its members written by writeMembers, inside a cereal JSON
// archive with its default options (324 decimal places, indent of 4 blanks).
// The archive ends before this returns, which writes the root's closing brace.
// Exceptions of the archive are passed on (PendingTargetFiles catches them).
void writeJSONDescription(std::ostream& stream,
                          const std::function<void(cereal::JSONOutputArchive&)>& writeMembers);

// Two named doubles "<name>(0)" then "<name>(1)".
void saveVector2dJSON(cereal::JSONOutputArchive& archive, const std::string& name, const Eigen::Vector2d& value);

}  // namespace ZELKSDK
