#pragma once
// The product library opened as the stand-in host opens it, for the benchmarks that run the whole
// plug-in: its per-user folders go to a temporary folder (removed again), the host announces blocks
// of blockSize frames.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/rtas_host/HostServices.h"
#include "platform/rtas_host/PlugInBundle.h"

class BenchProduct {
 public:
  explicit BenchProduct(int blockSize) {
    char pattern[] = "/tmp/vorn-bench-XXXXXX";
    if (const char* home = mkdtemp(pattern)) {
      home_ = home;
      setenv("XDG_DATA_HOME", home, 1);
    }
    HostServices::Get().Configure(0x0A00, 1, blockSize);
    std::string error;
    open_ = bundle_.Open(VORN_PRODUCT_BUNDLE, &error);
    if (!open_) std::fprintf(stderr, "cannot open the product: %s\n", error.c_str());
  }
  ~BenchProduct() {
    if (open_) bundle_.Close();
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  BenchProduct(const BenchProduct&) = delete;
  BenchProduct& operator=(const BenchProduct&) = delete;

  bool Open() const { return open_; }
  PlugInBundle& Bundle() { return bundle_; }

 private:
  std::string home_;
  PlugInBundle bundle_;
  bool open_ = false;
};
