
; Start of Basic tokens
	.segment	.memory
	.memory
	.org	h'0000

X:	.rs	1
; Compiled basic program: long

	.code
	.org	h'0000

start:

	lcall	basint	; call any initialization code
.L10:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L20:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L30:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L40:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L50:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L60:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L70:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L80:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L90:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L100:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L110:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L120:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L130:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L140:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L150:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L160:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L170:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L180:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L190:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L200:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L210:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L220:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L230:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L240:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L250:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L260:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L270:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L280:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L290:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L300:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L310:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L320:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L330:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L340:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L350:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L360:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L370:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L380:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L390:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L400:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L410:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L420:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L430:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L440:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L450:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L460:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L470:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L480:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L490:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L500:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L510:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L520:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L530:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L540:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L550:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L560:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L570:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L580:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L590:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L600:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L610:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L620:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L630:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L640:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L650:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L660:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L670:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L680:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L690:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L700:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L710:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L720:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L730:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L740:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L750:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L760:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L770:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L780:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L790:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L800:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L810:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L820:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L830:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L840:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L850:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L860:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L870:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L880:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L890:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L900:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L910:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L920:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L930:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L940:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L950:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L960:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L970:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L980:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L990:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1000:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1010:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1020:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1030:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1040:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1050:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1060:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1070:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1080:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1090:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1100:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1110:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1120:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1130:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1140:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1150:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1160:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1170:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1180:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1190:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1200:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1210:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1220:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1230:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1240:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1250:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1260:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1270:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1280:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1290:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1300:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1310:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1320:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1330:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1340:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1350:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1360:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1370:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1380:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1390:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1400:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1410:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1420:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1430:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1440:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1450:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1460:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1470:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1480:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1490:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1500:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1510:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1520:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1530:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1540:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1550:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1560:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1570:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1580:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1590:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1600:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1610:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1620:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1630:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1640:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1650:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1660:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1670:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1680:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1690:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1700:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1710:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1720:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1730:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1740:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1750:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1760:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1770:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1780:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1790:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1800:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1810:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1820:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1830:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1840:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1850:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1860:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1870:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1880:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1890:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1900:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1910:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1920:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1930:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1940:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1950:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1960:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1970:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1980:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L1990:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L2000:
	mov	dptr,#X
	movx	a,@dptr
	push	acc
	mov	a,#1
	pop	b
	add	a,b
	mov	dptr,#X
	movx	@dptr,a
.L2010:
	mov	dptr,#X
	movx	a,@dptr
	lcall	print
	lcall	title
	.db	10
	.db	13
	.db	0
.L2020:

	; ======= end of program =======
; Quillet simulator runtime: ends a run on the s51 simulator.
;
; Name it with -l before the serial runtime: it then follows the program's
; code directly, so a program that runs off its last line comes here. It
; waits until the UART has sent the last byte (the simulator drops a byte
; still being sent when it stops), then enters its idle loop, where the
; runner's breakpoint ends the run: an address that no BASIC statement can
; write or jump to, so nothing else ends a run as a success. Uses only TI.

sim_end:
	jnb	TI,sim_end
sim_idle:
	sjmp	sim_idle
; Quillet serial runtime: basint, print, read and title on the 8051's own
; UART, in mode 1 at 9600 baud (timer 1 as baud-rate generator, 11.0592 MHz
; crystal, no parity, 8 data bits, 1 stop bit).
;
; The routines use only A, B, DPTR, PSW and the stack, and return with the
; stack as they found it. They keep no data of their own.
;
;   basint  sets up the UART and timer 1 (timer 0's mode bits are kept).
;   print   sends the byte in A as an unsigned decimal number, 0 to 255,
;           without leading zeros, followed by one blank.
;   read    returns in A a number typed on the serial line:
;           - characters before the first digit are skipped, but a '-'
;             among them negates the result (-1 gives 255);
;           - the number ends at a CR, LF, blank, tab or comma after its
;             first digit; that character is consumed;
;           - any other character inside the number is ignored;
;           - the value wraps around modulo 256 (300 gives 44).
;           Nothing is echoed.
;   title   sends the zero-terminated text stored right behind its call and
;           resumes behind the zero.
;
; This text follows the program's code, so a program that runs off its last
; line lands on the first instruction below and waits there for a reset.

serial_idle:
	sjmp	serial_idle

basint:
	mov	SCON,#h'50	; mode 1, receiver on
	anl	TMOD,#h'0f	; timer 1: 8-bit auto-reload
	orl	TMOD,#h'20
	anl	PCON,#h'7f	; SMOD = 0
	mov	TH1,#h'fd	; 11.0592 MHz / 12 / 32 / 3 = 9600 baud
	mov	TL1,#h'fd
	setb	TR1
	setb	TI		; transmitter idle: the first byte need not wait
	ret

print:
	mov	b,#100
	div	ab		; A = hundreds, B = the rest
	jz	print_below_100
	lcall	print_digit
	mov	a,b
	mov	b,#10
	div	ab		; A = tens, B = units
	sjmp	print_tens	; after a hundreds digit the tens always show
print_below_100:
	mov	a,b
	mov	b,#10
	div	ab		; A = tens, B = units
	jz	print_units
print_tens:
	lcall	print_digit
print_units:
	mov	a,b
	lcall	print_digit
	mov	a,#32
	sjmp	serial_put

; Sends the digit in A; keeps B and DPTR.
print_digit:
	add	a,#48

; Sends the byte in A once the previous one has left; keeps B and DPTR.
serial_put:
	jnb	TI,serial_put
	clr	TI
	mov	SBUF,a
	ret

; Waits for the next received byte and returns it in A; keeps B and DPTR.
serial_get:
	jnb	RI,serial_get
	clr	RI
	mov	a,SBUF
	ret

read:
	clr	F0		; F0: a minus sign came before the number
read_skip:
	lcall	serial_get
	cjne	a,#45,read_first
	setb	F0
	sjmp	read_skip
read_first:
	add	a,#208		; '0' to '9' become 0 to 9
	cjne	a,#10,read_first_test
read_first_test:
	jnc	read_skip	; carry clear: not a digit
	mov	dpl,a		; DPL holds the value so far
read_next:
	lcall	serial_get
	cjne	a,#13,read_not_cr
	sjmp	read_end
read_not_cr:
	cjne	a,#10,read_not_lf
	sjmp	read_end
read_not_lf:
	cjne	a,#32,read_not_blank
	sjmp	read_end
read_not_blank:
	cjne	a,#9,read_not_tab
	sjmp	read_end
read_not_tab:
	cjne	a,#44,read_digit
	sjmp	read_end
read_digit:
	add	a,#208
	cjne	a,#10,read_digit_test
read_digit_test:
	jnc	read_next	; not a digit: ignored
	xch	a,dpl		; A = value so far, DPL = the new digit
	mov	b,#10
	mul	ab		; value * 10 modulo 256
	add	a,dpl
	mov	dpl,a
	sjmp	read_next
read_end:
	mov	a,dpl
	jnb	F0,read_done
	cpl	a
	inc	a
read_done:
	ret

title:
	pop	dph		; the return address is the text's first byte
	pop	dpl
title_next:
	clr	a
	movc	a,@a+dptr
	inc	dptr
	jz	title_done
	lcall	serial_put
	sjmp	title_next
title_done:
	jmp	@a+dptr		; A = 0: go on behind the zero

	.end	start
