/*
 * Builds the application context on a thread of its own with a chosen stack size, and writes the
 * fatal reports that end start-up. A ThreadJob carries the builder in and the outcome back, and
 * the join makes that outcome readable to the caller. A failed outcome is meant for fail_context,
 * which does not return.
 */
#include "host/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace kvx {

namespace {

struct ThreadJob {
  AppContext (*build)() = nullptr;
  ContextOutcome outcome;
};

// An exception leaving a thread function would terminate the process, so both handlers turn it
// into a build_failed outcome.
void* context_thread(void* arg) {
  // Named from inside, before any work: naming it from the parent after pthread_create races the builder.
  pthread_setname_np(pthread_self(), kContextThreadName);
  auto* job = static_cast<ThreadJob*>(arg);
  try {
    job->outcome.context = job->build();
    job->outcome.status = ContextOutcome::Status::ok;
  } catch (const std::exception& e) {
    job->outcome.status = ContextOutcome::Status::build_failed;
    job->outcome.error = e.what();
  } catch (...) {
    job->outcome.status = ContextOutcome::Status::build_failed;
    job->outcome.error = "unknown error";
  }
  if (job->outcome.status == ContextOutcome::Status::build_failed) {
    // The thread's own report, written where the failure happened.
    std::fprintf(stderr, "thread '%s' failed: %s\n", kContextThreadName, job->outcome.error.c_str());
  }
  return nullptr;
}

}  // namespace

ContextOutcome create_context_on_thread(AppContext (*build)(), size_t stack_size) {
  // Can live on this stack frame because the function returns only after the join, or when no
  // thread was started.
  ThreadJob job;
  job.build = build;
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  // The pthread calls return their error code, so the first non-zero rc skips the later steps and
  // is the one reported.
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    ContextOutcome out;
    out.status = ContextOutcome::Status::thread_failed;
    out.error = std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")";
    return out;
  }
  pthread_join(thread, nullptr);
  return std::move(job.outcome);
}

void fail_context(const ContextOutcome& outcome) {
  if (outcome.status == ContextOutcome::Status::thread_failed) {
    std::fprintf(stderr, "fatal error in thread 'main': unable to create thread with 8MiB stack: %s\n",
                 outcome.error.c_str());
  } else {
    // The builder's message is not repeated, since context_thread has already printed it.
    std::fprintf(stderr, "the generated application context failed during its creation\n");
  }
  std::fflush(stderr);
  // _Exit runs no atexit handlers or static destructors.
  std::_Exit(kFatalExitStatus);
}

void fail_shell_build(const std::string& error) {
  std::fprintf(stderr, "fatal error in thread 'main': error while running the application: %s\n", error.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

void fail_setup(const std::string& error) {
  std::fprintf(stderr, "fatal error in thread 'main': Failed to setup app: %s\n", error.c_str());
  std::fflush(stderr);
  std::_Exit(kFatalExitStatus);
}

}  // namespace kvx
