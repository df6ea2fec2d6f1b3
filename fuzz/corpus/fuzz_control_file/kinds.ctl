@ $8000 label=START_OF_THE_GAME
c $8000 Main loop
b 40000 Table
i $C000
; comment
t $F000 Text
