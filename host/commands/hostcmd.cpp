// hostcmd: runs one host command the way the page would call it and prints the answer.
//   hostcmd NAME 'ARGS-JSON'   call with an argument object
//   hostcmd --bytes NAME       call carrying a raw-bytes payload instead
// Prints "OK <answer JSON>" (exit 0) or "ERR <error text as a JSON string>" (exit 1).

#include <cstdio>
#include <iostream>
#include <string>

#include "host/commands/json_text.h"
#include "host/invoke_handler.h"

int main(int argc, char** argv) {
  const bool bytes = argc == 3 && std::string(argv[1]) == "--bytes";
  if (!bytes && argc != 3) {
    std::cerr << "usage: hostcmd NAME 'ARGS-JSON'\n       hostcmd --bytes NAME\n";
    return 2;
  }
  const std::string name = bytes ? argv[2] : argv[1];
  nlohmann::json args;
  if (!bytes) {
    try {
      args = nlohmann::json::parse(argv[2]);
    } catch (const nlohmann::json::exception& e) {
      std::cerr << "hostcmd: ARGS-JSON is not valid JSON: " << e.what() << "\n";
      return 2;
    }
  }
  const auto answer = kvx::invoke_handler({name, bytes ? nullptr : &args});
  std::string line;
  int status = 0;
  if (!answer) {
    line = "ERR " + kvx::text::json_string("Command " + name + " not found");
    status = 1;
  } else if (answer->ok) {
    line = "OK " + answer->text;
  } else {
    line = "ERR " + kvx::text::json_string(answer->text);
    status = 1;
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  return std::fflush(stdout) == 0 ? status : 2;
}
