# Serbian's two scripts are one text, letter for letter: the page's texts
# are written in Cyrillic, and this is their Latin, as web/texts.js derives
# it. Every other character, a Latin name or key among them, stays as it is.
cmake_policy(VERSION 3.25)

# VAR: TEXT in Serbian Latin. A capital Љ, Њ or Џ begins a word: Lj, Nj, Dž.
function(latin var text)
  set(letters
      а a б b в v г g д d ђ đ е e ж ž з z и i ј j к k л l љ lj м m н n њ nj о o
      п p р r с s т t ћ ć у u ф f х h ц c ч č џ dž ш š
      А A Б B В V Г G Д D Ђ Đ Е E Ж Ž З Z И I Ј J К K Л L Љ Lj М M Н N Њ Nj О O
      П P Р R С S Т T Ћ Ć У U Ф F Х H Ц C Ч Č Џ Dž Ш Š)
  while(letters)
    list(POP_FRONT letters from to)
    string(REPLACE "${from}" "${to}" text "${text}")
  endwhile()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
