/*
 * Checks that an application context is built on a thread of its own and that each failure comes
 * back as a status with an error text. One builder measures the thread it runs on, the other
 * throws.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "host/startup.h"

namespace {

// The builder has no parameters, so its measurements leave through globals, which the test reads
// after the call has returned.
size_t g_stack_size = 0;
std::string g_thread_name;

kvx::AppContext measuring_builder() {
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &g_stack_size);
  pthread_attr_destroy(&attr);
  // Linux limits thread names to 16 bytes, including the terminating zero.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  g_thread_name = name;
  kvx::AppContext ctx;
  ctx.config.product_name = "Korvanex";
  return ctx;
}

kvx::AppContext failing_builder() { throw std::runtime_error("no context"); }

TEST(ContextThread, BuildsOnAThreadWithExactlyEightMiBOfStack) {
  // Whatever the default is, the context thread gets 8 MiB.
  auto outcome = kvx::create_context_on_thread(&measuring_builder);
  ASSERT_EQ(outcome.status, kvx::ContextOutcome::Status::ok);
  ASSERT_TRUE(outcome.context);
  EXPECT_EQ(outcome.context->config.product_name, "Korvanex");
  EXPECT_EQ(g_stack_size, size_t{8388608});
  EXPECT_NE(g_thread_name.find("context"), std::string::npos) << g_thread_name;
}

TEST(ContextThread, AFailingBuilderIsReportedNotThrown) {
  auto outcome = kvx::create_context_on_thread(&failing_builder);
  EXPECT_EQ(outcome.status, kvx::ContextOutcome::Status::build_failed);
  EXPECT_FALSE(outcome.context);
  EXPECT_EQ(outcome.error, "no context");
}

TEST(ContextThread, AThreadThatCannotBeCreatedIsReported) {
  // A stack far beyond the address space cannot be given.
  auto outcome = kvx::create_context_on_thread(&measuring_builder, size_t{1} << 62);
  EXPECT_EQ(outcome.status, kvx::ContextOutcome::Status::thread_failed);
  EXPECT_NE(outcome.error.find("os error"), std::string::npos) << outcome.error;
}

// EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run, and
// matches the text against the child's stderr.
TEST(ContextThread, AFailedContextEndsTheProcessWithStatus101) {
  EXPECT_EXIT(kvx::fail_context(kvx::create_context_on_thread(&failing_builder)), ::testing::ExitedWithCode(101),
              "generated application context failed");
}

}  // namespace
