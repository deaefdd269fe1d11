/*
 * Holds the queue as a function-local static, built once on first use even when threads race for
 * it.
 */
#include "sharing/SecretsQueue.h"

namespace SecretsQueue {

platform::SerialQueue& queue()
{
    static platform::SerialQueue secrets(QStringLiteral("sharing.secrets"));
    return secrets;
}

} // namespace SecretsQueue
