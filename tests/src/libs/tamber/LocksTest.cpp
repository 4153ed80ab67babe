// The sound engine's mutex and reader/writer access controller, used from several threads.

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/libs/tamber/src/TamberLocks.h"

using tamber::AccessController;
using tamber::Mutex;

namespace
{

// How long a blocked thread is given to show that it really stays blocked. The assertions never
// depend on the time a thread takes, only on the order of events.
constexpr auto kSettle = std::chrono::milliseconds(30);

// Returns as soon as the future is ready; the ten seconds just turn a deadlock into a failed
// assertion.
bool FinishesSoon(std::future<void>& done)
{
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}
// Waits out the whole 30 ms when the thread is blocked. A thread that is slow to start also counts
// as waiting, so this can miss an error but cannot report a false one.
bool StillWaiting(std::future<void>& done) { return done.wait_for(kSettle) == std::future_status::timeout; }

} // namespace

TEST(TamberMutex, TryLockFailsWithoutWaitingWhileAnotherThreadHoldsTheLock)
{
    Mutex mutex;
    mutex.Lock();
    // Starts as true, so a false below can have come from TryLock alone.
    bool taken = true;
    // The attempt is made from a second thread, since the question is what a thread that does not
    // own the lock gets.
    std::thread other([&] { taken = mutex.TryLock(); });
    // The join orders the thread's write to the plain bool before the read here.
    other.join();
    EXPECT_FALSE(taken);
    mutex.Unlock();

    std::thread again(
        [&]
        {
            taken = mutex.TryLock();
            // The thread that took the lock gives it back itself, before it ends.
            if (taken)
                mutex.Unlock();
        });
    again.join();
    EXPECT_TRUE(taken);
}

TEST(TamberMutex, KeepsACounterExactUnderContention)
{
    Mutex mutex;
    // A plain long, so an increment made without the lock could be lost and show up in the total
    // of 4 * 20000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    tamber::ScopedLock lock(mutex);
                    ++counter;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
}

TEST(TamberAccessController, ReadersShareAndAWriterWaitsForTheLastOfThem)
{
    AccessController controller;
    controller.GetReadAccess();

    // A second reader is admitted at once, from another thread.
    std::promise<void> readerIn;
    // Keeps the second reader inside its read access until the main thread lets it go.
    std::promise<void> releaseReader;
    std::thread reader(
        [&]
        {
            controller.GetReadAccess();
            readerIn.set_value();
            releaseReader.get_future().wait();
            controller.ReleaseReadAccess();
        });
    std::future<void> readerInFuture = readerIn.get_future();
    ASSERT_TRUE(FinishesSoon(readerInFuture));

    // Atomic because the main thread reads it while the writer may be running.
    std::atomic<bool> writing{false};
    std::future<void> writer = std::async(std::launch::async,
                                          [&]
                                          {
                                              controller.GetWriteAccess();
                                              writing = true;
                                              controller.ReleaseWriteAccess();
                                          });
    // Two readers hold access at this point, the main thread and the other one.
    EXPECT_TRUE(StillWaiting(writer));

    // Takes the count from two readers to one, which must not let the writer in yet.
    controller.ReleaseReadAccess();
    EXPECT_TRUE(StillWaiting(writer)) << "one reader still holds access";
    EXPECT_FALSE(writing);

    // The last reader leaves, and that is what admits the writer.
    releaseReader.set_value();
    EXPECT_TRUE(FinishesSoon(writer));
    EXPECT_TRUE(writing);
    reader.join();
}

TEST(TamberAccessController, AReaderWaitsWhileAWriterHoldsAccess)
{
    AccessController controller;
    controller.GetWriteAccess();

    std::atomic<bool> reading{false};
    std::future<void> reader = std::async(std::launch::async,
                                          [&]
                                          {
                                              controller.GetReadAccess();
                                              reading = true;
                                              controller.ReleaseReadAccess();
                                          });
    // The reader is held back by the main thread's write access alone.
    EXPECT_TRUE(StillWaiting(reader));
    EXPECT_FALSE(reading);

    controller.ReleaseWriteAccess();
    EXPECT_TRUE(FinishesSoon(reader));
    EXPECT_TRUE(reading);
}

TEST(TamberAccessController, ReadAccessIsCountedAndASecondWriterWaitsForTheFirst)
{
    AccessController controller;
    // The same thread may take read access again while it holds it.
    controller.GetReadAccess();
    // Taken while no writer is waiting; each of the two calls needs its own release.
    controller.GetReadAccess();
    controller.ReleaseReadAccess();
    controller.ReleaseReadAccess();

    // Returns only if both releases were counted. One read access left over would block this
    // thread for good.
    controller.GetWriteAccess();
    std::future<void> secondWriter = std::async(std::launch::async,
                                                [&]
                                                {
                                                    controller.GetWriteAccess();
                                                    controller.ReleaseWriteAccess();
                                                });
    EXPECT_TRUE(StillWaiting(secondWriter));
    controller.ReleaseWriteAccess();
    EXPECT_TRUE(FinishesSoon(secondWriter));
}

TEST(TamberAccessController, AnUnbalancedReleaseDoesNotLockWritersOut)
{
    AccessController controller;
    // The release has no read access to match. If it drove the count below zero, the count would
    // no longer be zero when the writer asks.
    controller.ReleaseReadAccess();
    std::future<void> writer = std::async(std::launch::async,
                                          [&]
                                          {
                                              controller.GetWriteAccess();
                                              controller.ReleaseWriteAccess();
                                          });
    EXPECT_TRUE(FinishesSoon(writer));
}

TEST(TamberAccessController, WritersNeverOverlapReadersOrEachOther)
{
    AccessController controller;
    std::atomic<int> readers{0};
    std::atomic<int> writers{0};
    std::atomic<int> violations{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
    {
        // Threads 0 and 1 write, threads 2 to 5 read.
        const bool isWriter = t < 2;
        threads.emplace_back(
            [&, isWriter]
            {
                for (int i = 0; i < 300; ++i)
                {
                    if (isWriter)
                    {
                        controller.GetWriteAccess();
                        // fetch_add gives the old value, so anything but 0 means a second writer
                        // is inside.
                        if (writers.fetch_add(1) != 0 || readers.load() != 0)
                            ++violations;
                        // Counted out before the access is released; the other way round, the next
                        // thread could see a writer that has already left.
                        writers.fetch_sub(1);
                        controller.ReleaseWriteAccess();
                    }
                    else
                    {
                        controller.GetReadAccess();
                        // Both sides count themselves in before they look at the other's counter,
                        // so of an overlapping reader and writer at least one sees the other.
                        readers.fetch_add(1);
                        if (writers.load() != 0)
                            ++violations;
                        readers.fetch_sub(1);
                        controller.ReleaseReadAccess();
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(violations.load(), 0);
}
