// SPDX-License-Identifier: GPL-3.0-or-later
// The settings store over a file made of the input's bytes: the key is opened (or created), every
// value of the program is tested and read as text and as a number, the defaults are filled in,
// values are written, one update reads and writes in one transaction, and the file is judged for
// damage and set aside.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "ScratchFolder.h"
#include "store/Registry.h"
#include "store/Settings.h"

namespace {

std::string folder;

const char* const kNames[] = {store::kInstDir,  store::kSkinPath, store::kPos1Name,
                              store::kPos1Xod,  store::kPos2Name, store::kPos2Xod,
                              store::kPos3Name, store::kPos3Xod,  ""};

void readAll(const store::TRegistry& reg) {
  for (const char* name : kNames) {
    reg.ValueExists(name);
    try {
      reg.ReadString(name);
    } catch (const store::ERegistryException&) {
    }
    try {
      reg.ReadInteger(name);
    } catch (const store::ERegistryException&) {
    }
  }
}

void writeSome(store::TRegistry& reg, const std::string& text) {
  try {
    store::fillMissingDefaults(reg, "/start");
  } catch (const store::ERegistryException&) {
  }
  try {
    reg.WriteString(store::kPos1Name, text);
    reg.WriteInteger(store::kPos1Xod, static_cast<std::int32_t>(text.size()));
    reg.Update(store::kPos2Xod, [&] {
      reg.WriteInteger(store::kPos2Xod, reg.ReadInteger(store::kPos2Xod) + 1);
      reg.WriteString(store::kPos2Name, reg.ReadString(store::kPos3Name));
    });
  } catch (const store::ERegistryException&) {
  }
}

// Everything the store left in the folder: the file, its journal, the copies set aside.
void emptyFolder() {
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = makeScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const store::RootKey root{folder + "/registry.sqlite3"};
  {
    std::ofstream out(root.file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    store::TRegistry reg(root);
    if (reg.OpenKey(store::kKeyPath, false) || reg.OpenKey(store::kKeyPath, true)) {
      readAll(reg);
      writeSome(reg, std::string(reinterpret_cast<const char*>(data), size < 40 ? size : 40));
      readAll(reg);
      reg.CloseKey();
    }
    reg.DeleteKey(store::kKeyPath);
  }
  store::SetAsideDamaged(root);
  emptyFolder();
  return 0;
}
