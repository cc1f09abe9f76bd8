# Runs the symbol check (CHECK with PYTHON, the rules RULES and NM) on the fixture's object files
# (listed in OBJECTS, sources below FIXTURE) and fails unless it names exactly these files with
# their rule. Event pumps: the application's static call, through qApp, through the instance,
# a loop's own processEvents, the posted events sent, the dispatcher's (through its instance or the
# thread's). Files: ::open with O_CREAT, freopen, QFile(a).copy(b), a write mode named through an
# alias, a call split over lines, an ofstream; a copy by std::filesystem (copy_file, copy), a
# settings file, an image saved by name. Folders: mkdir, QDir::mkpath, create_directories. A loop's
# exec() in logic code, also when compiled through a link named as window code, and a thread's own
# loop there. A local socket served by name but by the programs' one server. A loop's exec() in
# window code, an image written to a device, the folder maker's own mkdir and mkpath, a comment, a
# loop of the program's own (counted by its thread), a file that only asks whether a file exists
# and the other allowed places must pass.
cmake_minimum_required(VERSION 3.25)

set(pump "pumps events itself")
set(create "creates a file itself")
set(open "opens a file by name itself")
set(loop "runs an event loop itself")
set(folder "makes a folder itself")
set(copy "writes a new file by name itself")
set(socket "makes a local socket itself")
set(expected
  "twp/area/pump_static.cpp: ${pump}"
  "twp/area/pump_qapp.cpp: ${pump}"
  "twp/area/pump_instance.cpp: ${pump}"
  "twp/area/pump_event_loop.cpp: ${pump}"
  "twp/area/pump_posted.cpp: ${pump}"
  "twp/area/pump_dispatcher.cpp: ${pump}"
  "twp/area/pump_thread_dispatcher.cpp: ${pump}"
  "twp/area/open_creat.cpp: ${open}"
  "twp/area/reopen.cpp: ${create}"
  "twp/area/qfile_copy.cpp: ${create}"
  "twp/area/mode_alias.cpp: ${open}"
  "twp/area/split_call.cpp: ${create}"
  "twp/area/std_stream.cpp: ${create}"
  "twp/area/loop_exec.cpp: ${loop}"
  "twp/area/logic_loop.inc: ${loop}"
  "twp/area/thread_loop.cpp: ${loop}"
  "twp/area/local_socket.cpp: ${socket}"
  "twp/area/fs_copy_file.cpp: ${copy}"
  "twp/area/fs_copy.cpp: ${copy}"
  "twp/area/settings_file.cpp: ${copy}"
  "twp/area/image_save.cpp: ${copy}"
  "twp/area/make_folder.cpp: ${folder}"
  "twp/area/qdir_mkpath.cpp: ${folder}"
  "twp/area/fs_create_directories.cpp: ${folder}")

execute_process(COMMAND "${PYTHON}" "${CHECK}" --rules "${RULES}" --source-dir "${FIXTURE}" --objects "${OBJECTS}"
    --nm "${NM}"
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed object files that pump events and create files:\n${text}")
endif()
string(REGEX MATCHALL "\n  [a-z_/]+\\.(cpp|inc): [a-z ]+ itself" reported "${text}")
list(TRANSFORM reported REPLACE "^\n  " "")
list(SORT reported)
list(SORT expected)
if(NOT reported STREQUAL expected)
  message(FATAL_ERROR "the check reported\n  ${reported}\ninstead of\n  ${expected}\nit said:\n${text}")
endif()
