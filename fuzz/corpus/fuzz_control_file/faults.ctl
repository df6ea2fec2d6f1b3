c $8000 #CHR(35)1 #FOR
@ $8000 label=*
b $8100,16 with a length
c $8800-$88FF a range@ $8003 label=‮x
b $9000 €	tab
B $9004
