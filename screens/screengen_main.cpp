// screengen: turns the screen sources (*.scr) into the door's screen files.
//
//     screengen SOURCE_DIR OUTPUT_DIR
//
// writes NAME.ANS and NAME.AVT for every NAME.scr; a source that breaks the
// table of fields or does not parse stops the run with a message.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "screens/picture.h"

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: screengen SOURCE_DIR OUTPUT_DIR\n";
    return 2;
  }
  fs::path source_dir = argv[1], output_dir = argv[2];
  std::error_code ec;
  fs::create_directories(output_dir, ec);
  int failures = 0, made = 0;
  for (const auto& entry : fs::directory_iterator(source_dir)) {
    if (entry.path().extension() != ".scr") continue;
    std::string name = entry.path().stem().string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    try {
      screens::Picture p = screens::BuildScreen(name, text.str());
      if (!WriteFile(output_dir / (name + ".ANS"), screens::EncodeAnsi(p)) ||
          !WriteFile(output_dir / (name + ".AVT"), screens::EncodeAvatar(p))) {
        std::cerr << name << ": cannot write to " << output_dir << "\n";
        ++failures;
        continue;
      }
      ++made;
    } catch (const screens::SourceError& e) {
      std::cerr << entry.path().string() << ":" << e.line() << ": " << e.what() << "\n";
      ++failures;
    } catch (const std::exception& e) {
      std::cerr << e.what();
      ++failures;
    }
  }
  if (failures > 0) return 1;
  std::cout << "screengen: " << made << " screens\n";
  return 0;
}
