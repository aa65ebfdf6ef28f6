/*
 * Reads /proc to find running processes and how much memory they hold. AllProcesses takes one
 * snapshot of every process's parent, state and command name, and leaves out processes that have
 * ended but are not yet reaped. ProcessTreeMemory turns that snapshot into a parent-to-children
 * map and walks down from the root. It gives each process found a role and reads its memory on the
 * spot. A process that is gone by then reads as zeros. ResidentKibOfMappings instead scans one
 * process's smaps and adds up the resident size of the mappings that a caller-supplied test
 * accepts.
 */
#include "tests/support/processes.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace pellomar::testing {

namespace {

struct ProcessEntry {
  std::string command;  // as the kernel keeps it: cut at 15 characters
  char state = '?';     // 'Z': ended, not yet reaped
  pid_t parent = 0;
};

// "pid (comm) state ppid ..."; comm may hold spaces and parentheses.
bool ReadStat(pid_t pid, ProcessEntry& entry) {
  // comm sits in parentheses and may itself hold ')', so the last ')' closes it. The state and the
  // parent pid are the first two fields after it.
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  entry.command = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  rest >> entry.state >> entry.parent;
  // False when the file could not be read, for example because the process has already gone, or
  // when the fields after the name did not parse.
  return static_cast<bool>(rest);
}

std::map<pid_t, ProcessEntry> AllProcesses() {
  std::map<pid_t, ProcessEntry> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  while (dirent* entry = readdir(proc)) {
    // Entries such as "self" parse as 0 and are dropped by the pid > 0 test below.
    const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
    ProcessEntry process;
    // A process that has ended holds nothing and can no longer be ended.
    if (pid > 0 && ReadStat(pid, process) && process.state != 'Z') {
      processes.emplace(pid, std::move(process));
    }
  }
  closedir(proc);
  return processes;
}

ProcessRole RoleOf(const std::string& command) {
  // The command is cut at 15 characters by the kernel, so it is matched by a 15-character prefix
  // rather than by the full executable name.
  if (command.starts_with("WebKitWebProces")) return ProcessRole::kWeb;
  if (command.starts_with("WebKitNetworkPr")) return ProcessRole::kNetwork;
  return ProcessRole::kOther;
}

}  // namespace

ProcessMemory MemoryOf(pid_t pid) {
  ProcessMemory memory;
  memory.pid = pid;
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with("Rss:")) memory.rss_kib = std::strtol(line.c_str() + 4, nullptr, 10);
    if (line.starts_with("Pss:")) memory.pss_kib = std::strtol(line.c_str() + 4, nullptr, 10);
  }
  return memory;
}

long ResidentKibOfMappings(pid_t pid, const std::function<bool(std::string_view name)>& counted) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  bool counting = false;
  long kib = 0;
  while (std::getline(file, line)) {
    // A mapping's first line: "start-end perms offset device inode [name]".
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    // Requiring five fields, a '-' in the first field, and a first field that does not end in ':'
    // keeps key lines such as "VmFlags: rd wr ..." from being taken for a mapping's first line.
    if (fields >> range >> perms >> offset >> device >> inode &&
        range.find('-') != std::string::npos && !range.ends_with(':')) {
      // The rest of the line, spaces included, is the name. It is empty for anonymous memory. Its
      // verdict covers every following Rss line until the next mapping begins.
      std::getline(fields >> std::ws, name);
      counting = counted(name);
    } else if (counting && line.starts_with("Rss:")) {
      kib += std::strtol(line.c_str() + 4, nullptr, 10);
    }
  }
  return kib;
}

std::vector<ProcessMemory> ProcessTreeMemory(pid_t root) {
  const std::map<pid_t, ProcessEntry> processes = AllProcesses();
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, process] : processes) children.emplace(process.parent, pid);
  std::vector<ProcessMemory> tree;
  // Depth-first over a stack, so the root comes first. Children that started after the snapshot,
  // or that had ended by then, are not visited.
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.back();
    pending.pop_back();
    ProcessMemory memory = MemoryOf(pid);
    const auto process = processes.find(pid);
    // The root is always kUi whatever its command. A pid missing from the snapshot is kOther.
    memory.role = pid == root                  ? ProcessRole::kUi
                  : process == processes.end() ? ProcessRole::kOther
                                               : RoleOf(process->second.command);
    tree.push_back(memory);
    const auto [first, last] = children.equal_range(pid);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
  }
  return tree;
}

ProcessMemory Total(const std::vector<ProcessMemory>& tree, ProcessRole role) {
  ProcessMemory total;
  total.role = role;
  for (const ProcessMemory& process : tree) {
    if (process.role != role) continue;
    total.rss_kib += process.rss_kib;
    total.pss_kib += process.pss_kib;
  }
  return total;
}

std::vector<pid_t> OwnWebProcesses() {
  const std::map<pid_t, ProcessEntry> processes = AllProcesses();
  const auto descends_from_us = [&](pid_t pid) {
    // Climbs at most 16 parents. The climb stops at pid 1 or at a process missing from the
    // snapshot. It succeeds only when some ancestor is this test process.
    for (int hops = 0; pid > 1 && hops < 16; ++hops) {
      const auto process = processes.find(pid);
      if (process == processes.end()) return false;
      pid = process->second.parent;
      if (pid == getpid()) return true;
    }
    return false;
  };
  std::vector<pid_t> found;
  for (const auto& [pid, process] : processes) {
    if (RoleOf(process.command) == ProcessRole::kWeb && descends_from_us(pid)) {
      found.push_back(pid);
    }
  }
  return found;
}

}  // namespace pellomar::testing
