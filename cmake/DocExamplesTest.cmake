# Runs scripts/check-doc-examples on small pages with one case each, so that the check of the
# pages' examples is known to catch what it is there to catch: a shown output that differs from
# the printed one, a block of commands that is neither run nor marked, and a block marked not
# run left alone.
#   cmake -DCHECKER=... -DPYTHON=... -DBUILD_DIR=... -DWORK_DIR=... -P DocExamplesTest.cmake

set(tree "${WORK_DIR}/doc_examples_tree")
file(REMOVE_RECURSE "${tree}")
file(MAKE_DIRECTORY "${tree}/examples" "${tree}/docs")
file(WRITE "${tree}/examples/numbers.txt" "1.5\n")

# One page per case: name, text, exit status the check must end with, a text its output holds.
set(fence "```")
set(case_names good drift unmarked not_run pycon no_real_data links figures_vary figures_alike)
set(good_text "${fence}console\n$ cat examples/numbers.txt > copy.txt\n$ cat copy.txt\n1.5\n${fence}\n")
set(good_status 0)
set(good_says "checked (2 commands)")
set(drift_text "${fence}console\n$ cat examples/numbers.txt\n1.6\n${fence}\n")
set(drift_status 1)
set(drift_says "prints other lines")
set(unmarked_text "${fence}\n$ cat examples/numbers.txt\n1.5\n${fence}\n")
set(unmarked_status 1)
set(unmarked_says "must be ${fence}console")
set(not_run_text "*Not run by the tests: it needs a cluster.*\n\n${fence}console\n$ false\n1.7\n${fence}\n")
set(not_run_status 0)
set(not_run_says "not run: it needs a cluster.")
set(pycon_text "${fence}pycon\n>>> x = 3\n>>> for i in range(2):\n...     print(i * x)\n0\n3\n>>> x / 2\n1.5\n${fence}\n")
set(pycon_status 0)
set(pycon_says "checked (3 commands)")
set(no_real_data_text "${fence}console\n$ kelvara-batch --import columns CMDra7024.lc\n1.8\n${fence}\n")
set(no_real_data_status 0)
set(no_real_data_says "skipped: it needs CMDra7024.lc of the real data")
set(links_text "## A heading\n\n[here](#a-heading), [there](good.md), [gone](gone.md), [no](good.md#none)\n")
set(links_status 1)
set(links_says "the link good.md#none: no such heading")
set(figures_vary_text "*Figures vary from run to run: say so.*\n\n${fence}console\n$ echo a=1.5 b=2\na=7 b=0.25\n$ echo a=1 b=2\nb=1 a=2\n${fence}\n")
set(figures_vary_status 1)
set(figures_vary_says "+a=1 b=2")
set(figures_alike_text "*Figures vary from run to run: say so.*\n\n${fence}console\n$ echo t=1.5 ms=2e-05\nt=7 ms=0.25\n${fence}\n")
set(figures_alike_status 0)
set(figures_alike_says "checked (1 commands)")

set(faults "")
foreach(name IN LISTS case_names)
  file(WRITE "${tree}/docs/${name}.md" "# ${name}\n\n${${name}_text}")
  execute_process(
    COMMAND "${PYTHON}" "${CHECKER}" --source "${tree}" --build "${BUILD_DIR}"
            --realdata "${tree}/no-real-data" "${tree}/docs/${name}.md"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL ${name}_status)
    string(APPEND faults "${name}: exit status ${status}, not ${${name}_status}:\n${out}${err}\n")
  endif()
  string(FIND "${out}${err}" "${${name}_says}" at)
  if(at EQUAL -1)
    string(APPEND faults "${name}: the output does not say \"${${name}_says}\":\n${out}${err}\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
