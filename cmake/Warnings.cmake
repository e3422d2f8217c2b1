# velmora_warnings(target): the project's warning set, applied to our own targets only.
function(velmora_warnings target)
  # GCC's -Wshadow=local has no clang spelling; clang's nearest is -Wshadow (locals and members).
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
      -Wno-unused-parameter>
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wshadow=local>
    # RapidJSON's iterators predate C++20's reversed comparisons; clang warns at every use.
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:Clang>>:-Wno-ambiguous-reversed-operator>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
endfunction()
