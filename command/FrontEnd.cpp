/*
 * Turns the arguments into validated option groups or an exit status. ReadAndValidate reads the
 * options, answers version before help, and only then calls ValidateOptions, so both answers
 * appear even when a value would fail validation. An exitStatus left unset tells the caller to go
 * on.
 */
#include "FrontEnd.h"

#include "Console.h"

#include <exception>
#include <iostream>

// The conditions stop at the first false, so later groups are not validated after a refusal.
bool ValidateOptions(OptionSets& sets, const po::variables_map& vm) {
  if (!sets.video.validate(vm) || !sets.audio.validate(vm) || !sets.output.validate(vm)) return false;
  // Compared as unsigned numbers, so negative values are refused too.
  if (static_cast<unsigned>(sets.general.display) > 2) {
    InvalidParameterText("display");
    return false;
  }
  if (static_cast<unsigned>(sets.general.device) > 1) {
    InvalidParameterText("device");
    return false;
  }
  return sets.color.validate(vm) && sets.meta.validate(vm) && sets.hiddenVideo.validate(vm) &&
         sets.hiddenColor.validate(vm);
}

FrontEndResult ReadAndValidate(OptionSets& sets, const std::vector<std::wstring>& args) {
  FrontEndResult result;
  try {
    po::variables_map vm;
    if (!ReadOptions(sets, args, vm)) {
      result.exitStatus = kExitFailure;
      return result;
    }
    if (vm.count("version") != 0) {
      std::cout << "version : " << kTarnwickVersion << std::endl;
      result.exitStatus = 0;
      return result;
    }
    if (vm.count("help") != 0) {
      std::cerr << sets.helpSet << std::endl;
      result.exitStatus = 0;
      return result;
    }
    if (!ValidateOptions(sets, vm)) {
      result.exitStatus = kExitFailure;
      return result;
    }
    // Reached only once validation has passed; on every earlier return the flag stays false.
    result.printParameters = vm.count("printparam") != 0;
  } catch (const std::exception& e) {
    PrintFailure(e.what());
    result.exitStatus = kExitFailure;
  }
  return result;
}
