# Copies a text file into the release with DOS line ends (CR LF), which the
# DOS programs that read it expect. Run as a script:
#   cmake -DINPUT=source -DOUTPUT=target -P dos_text.cmake
file(READ ${INPUT} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(outputDir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${outputDir})
file(WRITE ${OUTPUT} "${text}")
