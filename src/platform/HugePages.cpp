/*
 * Huge pages are off while the process has declined them and no ChildStart lives; every change to
 * either is made under the mutex.
 */
#include "platform/HugePages.h"

#include <mutex>
#include <sys/prctl.h>

namespace platform::HugePages {

namespace {

std::mutex g_mutex; // guards the two below and the kernel's switch
bool g_declined = false;
int g_starting = 0;

void apply(bool off)
{
    prctl(PR_SET_THP_DISABLE, off ? 1 : 0, 0, 0, 0);
}

} // namespace

void declineForThisProcess()
{
    std::lock_guard lock(g_mutex);
    if (g_declined)
        return;
    g_declined = true;
    if (g_starting == 0)
        apply(true);
}

bool declinedNow()
{
    return prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1;
}

ChildStart::ChildStart()
{
    std::lock_guard lock(g_mutex);
    // Starts may overlap: the first turns the switch back, the last one to end turns it off again.
    if (g_starting++ == 0 && g_declined)
        apply(false);
}

ChildStart::~ChildStart()
{
    std::lock_guard lock(g_mutex);
    if (--g_starting == 0 && g_declined)
        apply(true);
}

} // namespace platform::HugePages
