# The lattice's own tests: the step against figures worked out by hand and against itself, and
# its objects' linkage and instructions. Included by tests/CMakeLists.txt, and by the top
# CMakeLists.txt for a build of the lattice alone (SPRINGS_LATTICE_ONLY). Needs GTest::gtest_main
# and GoogleTest's module.
# The lattice alone: built in every configuration, including the ones that only check that
# the results stay bit-identical under other optimisation flags.
add_executable(sim_test ${CMAKE_CURRENT_LIST_DIR}/sim_test.cpp)
target_link_libraries(sim_test PRIVATE springs_sim GTest::gtest_main)
# The tests' own arithmetic (the disturbed lattices' draws, the expected velocities) must round
# as the step's does: SSE2's where the target's is the x87 unit's. They run where the step does.
if(SPRINGS_TARGET_HAS_X87_MATH)
  target_compile_options(sim_test PRIVATE ${springs_sse2_math})
endif()
gtest_discover_tests(sim_test PROPERTIES LABELS exact)

# A step form's file of its own, compiled with its instruction set enabled, supplies no function
# but its entry point: any other of external linkage (an inline function from a header, say)
# could become the copy that code built for the baseline processor calls.
foreach(form ${springs_own_file_forms})
  add_test(NAME step_${form}_file_exports_only_its_entry
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/form_linkage_test.sh ${CMAKE_NM}
            $<TARGET_FILE:springs_sim> step_${form}.cpp ${springs_form_entry_${form}})
  set_tests_properties(step_${form}_file_exports_only_its_entry PROPERTIES LABELS exact)
endforeach()

# The step's objects hold no fused multiply-add, whatever flags the build was given before the
# project's own: a test of every exactness build, since the lattice's figures alone may not show
# a fused operation. The test is shown the step compiled once more without the guard, optimised
# and with the instructions enabled (-mfma on x86, the cross architecture's flags from
# scripts/arches.tsv), where it must find them: so that a listing it cannot read, or mnemonics
# it does not know, fail it rather than pass it.
if(CMAKE_OBJDUMP)
  add_library(step_unguarded OBJECT ${PROJECT_SOURCE_DIR}/src/sim/step_scalar.cpp
              ${PROJECT_SOURCE_DIR}/src/sim/spring_step.cpp)
  target_include_directories(step_unguarded PRIVATE ${PROJECT_SOURCE_DIR}/src/sim
                             ${PROJECT_SOURCE_DIR}/src/platform)
  if(SPRINGS_CROSS_ARCH)
    set(fuse_flags ${SPRINGS_CROSS_FUSE_FLAGS})
  elseif(SPRINGS_TARGET_IS_SPRINGS_X86)
    set(fuse_flags -mfma)
  endif()
  if(SPRINGS_TARGET_HAS_X87_MATH)
    list(APPEND fuse_flags ${springs_sse2_math})
  endif()
  target_compile_options(step_unguarded PRIVATE -O2 -ffp-contract=fast ${fuse_flags})
  # Built wherever the lattice's tests are, those of the exactness builds among them.
  add_dependencies(sim_test step_unguarded)
  add_test(NAME step_has_no_fused_multiply_add
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/fused_multiply_add_test.sh ${CMAKE_OBJDUMP}
            $<TARGET_FILE:springs_sim> $<TARGET_OBJECTS:step_unguarded>)
  set_tests_properties(step_has_no_fused_multiply_add PROPERTIES LABELS exact)
endif()

# Where the step is compiled for SSE2 on 32-bit x86 (SPRINGS_X87_MATH), a processor without it is
# refused before any step, and one with it steps: qemu-user's Pentium III has no SSE2, its
# default processor has it.
if(SPRINGS_TARGET_HAS_X87_MATH AND CMAKE_CROSSCOMPILING_EMULATOR)
  add_executable(step_start ${CMAKE_CURRENT_LIST_DIR}/step_start.cpp)
  target_link_libraries(step_start PRIVATE springs_sim)
  add_dependencies(sim_test step_start)
  # The output and then the status, which the expression holds to.
  set(with_status sh -c "\"$@\" && echo \"status 0\" || echo \"status $?\"" sh
      ${CMAKE_CROSSCOMPILING_EMULATOR})
  add_test(NAME step_start_refuses_a_processor_without_sse2
    COMMAND ${with_status} -cpu pentium3 $<TARGET_FILE:step_start>)
  set_tests_properties(step_start_refuses_a_processor_without_sse2 PROPERTIES
    LABELS exact PASS_REGULAR_EXPRESSION "^refused: no SSE2\nstatus 1\n$")
  add_test(NAME step_start_steps_with_sse2 COMMAND ${with_status} $<TARGET_FILE:step_start>)
  set_tests_properties(step_start_steps_with_sse2 PROPERTIES
    LABELS exact PASS_REGULAR_EXPRESSION "^stepped\nstatus 0\n$")
endif()
