#pragma once

#include <string>

namespace corvanta::test {

// A fresh directory removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }
  void write(const std::string& relative, const std::string& contents) const;
  std::string read(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  // Whether a temporary file of a write of `relative` ("<name>.tmp…") is left beside it.
  bool tempLeftFor(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace corvanta::test
