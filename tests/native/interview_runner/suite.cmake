# The sandbox tests start norvu-sandbox-init from beside the test program.
add_dependencies(test_interview_runner norvu-sandbox-init)
