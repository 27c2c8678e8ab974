// A temporary directory for unit tests that need real files (kubeconfig and service account
// files, scripts to run, files to read); removed with everything in it when the object goes.
#ifndef PUBLISH_ROUTE_BASE_TEMP_DIR_TEST_UTIL_H_
#define PUBLISH_ROUTE_BASE_TEMP_DIR_TEST_UTIL_H_

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace pr {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pr-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's absolute path; empty if it could not be made.
  const std::string& path() const { return path_; }

  // Writes `content` to `name` (parent directories made as needed); gives the absolute path.
  std::string Write(const std::string& name, const std::string& content) const {
    std::filesystem::path file = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file.string();
  }

  // The same, with the permission bits `mode` (0755 for a script to run).
  std::string Write(const std::string& name, const std::string& content, mode_t mode) const {
    std::string file = Write(name, content);
    ::chmod(file.c_str(), mode);
    return file;
  }

  std::string MakeDir(const std::string& name) const {
    std::filesystem::path dir = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(dir);
    return dir.string();
  }

 private:
  std::string path_;
};

}  // namespace pr

#endif  // PUBLISH_ROUTE_BASE_TEMP_DIR_TEST_UTIL_H_
