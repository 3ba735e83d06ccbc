/*
 * Hands the mail test factories to the runner, whose result becomes the exit code.
 */
#include "SendMailTests.h"

int main(int argc, char** argv) {
  return guitest::runClasses(argc, argv, {makeCipherTest, makeSmtpThreadedTest, makeDeliveryTest, makeMailDialogTest});
}
