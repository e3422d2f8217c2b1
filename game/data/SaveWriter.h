// The save's file work, off the main thread. A save operation copies on the main thread what it
// writes and hands its transaction to the one writer thread, which runs the transactions in the
// order they were handed over; the frame goes on at once, however long the flash takes to sync.
//
// Each transaction is still whole or absent after a kill, and kept in order, so the file holds at
// every moment the state after some save of the game's. What reads the file (loading, a new
// file, a reset) first waits until every transaction handed over before has been run.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::save {

class Writer {
 public:
  // The process's writer, made at the first call; its thread starts with the first job. Made by the
  // first save, after the cipher and SQLite are set up, it is destroyed before them at exit, and
  // runs the jobs still queued first.
  static Writer& instance();
  // The writer if one was made, else nullptr (then no job was ever posted).
  static Writer* ifMade();
  ~Writer();

  // Runs `job` on the writer thread after the jobs posted before it.
  void post(std::function<void()> job);
  // Returns once every job posted before the call has run (at once on the writer thread itself).
  void waitUntilIdle();
  // Jobs posted and not yet finished.
  std::size_t pending() const;

 private:
  Writer() = default;
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job is being run
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace velmora::save
