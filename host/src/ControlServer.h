// Serves the control socket on a thread of its own: one request a line, the handler's reply lines back.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace host {

class ControlServer {
 public:
  using Handler = std::function<std::vector<std::string>(const std::string& line)>;

  explicit ControlServer(Handler handler) : m_handler(std::move(handler)) {}
  ~ControlServer() { stop(); }
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Starts listening on "<device>/control.sock". False with `error` set when the socket cannot be made.
  bool start(const std::filesystem::path& deviceFolder, std::string& error);
  // Stops serving and removes the socket file.
  void stop();

 private:
  void serve();

  Handler m_handler;
  std::filesystem::path m_socketPath;
  int m_listenFd = -1;
  int m_wakeFds[2] = {-1, -1};
  std::thread m_thread;
};

}  // namespace host
