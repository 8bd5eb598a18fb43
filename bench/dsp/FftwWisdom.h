#pragma once
// FFTW at its best for the benchmarks: FFTW_PATIENT plans, whose wisdom is read at start and written
// back at exit in fftw_wisdom.dat beside the program (the build folder), so a repeated run plans from
// wisdom in milliseconds and measures the same plans.
#include <fftw3.h>
#include <unistd.h>

#include <climits>
#include <string>

constexpr unsigned kFftwBestPlanning = FFTW_PATIENT;

class FftwWisdom {
 public:
  FftwWisdom() : path_(DefaultPath()) {
    if (!path_.empty()) fftw_import_wisdom_from_filename(path_.c_str());
  }
  ~FftwWisdom() {
    if (!path_.empty()) fftw_export_wisdom_to_filename(path_.c_str());
  }
  FftwWisdom(const FftwWisdom&) = delete;
  FftwWisdom& operator=(const FftwWisdom&) = delete;

 private:
  static std::string DefaultPath() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    std::string dir(exe, static_cast<size_t>(n));
    return dir.substr(0, dir.rfind('/') + 1) + "fftw_wisdom.dat";
  }
  std::string path_;
};
