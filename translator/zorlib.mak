；ことばの ひょう: ZOR10V3.AWK が ほんやくの まえに よみます。
；This file is the translator's vocabulary.  Fields are separated by tabs;
；lines that begin with "；" are comments.  The build stores it in
；Shift-JIS with CR LF line ends as ZORLIB.MAK beside the translator.
；
；ぎや	gear letter	motor duty (sixteenths) for the speeds 1 to 7
；With the fast gear a motor needs more power to start, so the slow
；speeds get more; speed 7 is full power in both gears.
ぎや	L	3,5,7,9,11,13,16
ぎや	H	6,8,10,11,13,14,16
；
；うごき	word	left wheel	right wheel
；+n: forward at the n-th number, -n: backward at the n-th number, 0: stands
うごき	ぜんしん	+1	+2
うごき	こうしん	-1	-2
うごき	とまれ	0	0
うごき	みぎよれ	+1	0
うごき	みぎさがれ	0	-1
うごき	みぎまわれ	+1	-2
うごき	ひだりよれ	0	+1
うごき	ひだりさがれ	-1	0
うごき	ひだりまわれ	-1	+2
；
；こうどう	word	kind	ranges of its numbers
こうどう	そのまま	NONE
こうどう	そうじ０	TCLEAR
こうどう	りもこん０	RCLEAR
こうどう	かんど	SENS	1-7
こうどう	つけ	ON	2-5
こうどう	けせ	OFF	2-5
こうどう	ふれ	BLINK	2-5	0-15
；
；じょうけん	word	kind	range of its number
じょうけん	まえだ	FRONT
じょうけん	みぎだ	RIGHT
じょうけん	ひだりだ	LEFT
じょうけん	じかん	TIME	1-255
じょうけん	そうじかん	TOTAL	1-255
じょうけん	りもこん	REMOTE	0-9
じょうけん	にゅうりょく	INPUT
