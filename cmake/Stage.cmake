# Lays out the runnable program folder: text/ and UI/ are refreshed from resources/,
# while db.xml is copied only when the folder has none, so that a build never
# overwrites the library a user has been working with.
foreach(dir text UI)
  file(MAKE_DIRECTORY "${DST}/${dir}")
  if(IS_DIRECTORY "${SRC}/${dir}")
    file(COPY "${SRC}/${dir}/" DESTINATION "${DST}/${dir}")
  endif()
endforeach()
if(NOT EXISTS "${DST}/db.xml")
  file(COPY_FILE "${SRC}/db.xml" "${DST}/db.xml")
endif()
