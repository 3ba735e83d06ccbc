// The test classes of the notification mail program, one maker each.
#pragma once

#include "GuiTest.h"

#include <memory>

std::unique_ptr<QObject> makeCipherTest();
std::unique_ptr<QObject> makeSmtpThreadedTest();
std::unique_ptr<QObject> makeDeliveryTest();
std::unique_ptr<QObject> makeMailDialogTest();
